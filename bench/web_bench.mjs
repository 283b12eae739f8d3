// Figures of the browser site in headless Chromium on this machine:
//   cmake --build build --target web_pacing_probe
//   node bench/web_bench.mjs build/web/site
// transfer size (gzip), navigation start to the first picture on the canvas,
// the main thread's busy share while the first title waits for a key, the
// CPU of the whole browser (every process) on the title before the first
// key and on the question screen after it (sound on, speaker silent), the
// first key's way to the picture, both shares of bare pages that only blink
// a cursor (the floor) or poll, and the pacing on the page's clock (the
// probe's page, built beside the site in pacing/).
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { Browser, serveSite } from '../tests/web/browser.mjs';

const site = process.argv[2] ?? 'build/web/site';
let total = 0;
for (const name of readdirSync(site)) {
  const size = gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
  total += size;
  console.log(`${name.padEnd(12)} ${(size / 1024).toFixed(1)} KB gzip`);
}
console.log(`transfer size, whole site: ${(total / 1024).toFixed(1)} KB gzip (target at most 250 KB)`);

const server = await serveSite(site);
const browser = await Browser.launch();
// Notes the time of the first animation frame at which the canvas is not blank.
const watch = await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `
  (function watch() {
    const canvas = document.getElementById('laama-canvas');
    if (canvas) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] || data[i + 1] || data[i + 2]) { window.firstPicture = performance.now(); return; }
      }
    }
    requestAnimationFrame(watch);
  })();` });
const runs = [];
for (let i = 0; i < 5; ++i) {
  await browser.navigate(`http://127.0.0.1:${server.address().port}/index.html?run=${i}`);
  runs.push(await browser.waitFor('window.firstPicture'));
}
runs.sort((a, b) => a - b);
await browser.page('Page.removeScriptToEvaluateOnNewDocument', watch);
console.log(`navigation start to first picture: median ${runs[2].toFixed(0)} ms, ` +
            `range ${runs[0].toFixed(0)}-${runs[4].toFixed(0)} ms over 5 loads (target at most 500 ms)`);

await browser.page('Performance.enable', { timeDomain: 'timeTicks' });
const busy = async () => {
  const { metrics } = await browser.page('Performance.getMetrics');
  const value = (name) => metrics.find((metric) => metric.name === name).value;
  return { task: value('TaskDuration'), at: value('Timestamp') };
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The main thread's busy share over 5 s of the page now shown, after a
// second of settling.
const busyShare = async () => {
  await sleep(1000);
  const before = await busy();
  await sleep(5000);
  const after = await busy();
  return (after.task - before.task) / (after.at - before.at);
};
const percent = (share) => `${(share * 100).toFixed(2)} %`;
console.log(`main-thread busy during a 5 s title wait: ${percent(await busyShare())} (target at most 0.5 %)`);

// CPU seconds of the browser and all its processes, from /proc (clock ticks
// of 100 a second, as on every Linux of today).
const browserCpu = () => {
  const stats = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const fields = readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      stats.push({ pid: Number(entry), parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // The process ended while the list was read.
    }
  }
  const tree = new Set([browser.child.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const { pid, parent } of stats) {
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return stats.filter(({ pid }) => tree.has(pid)).reduce((sum, { ticks }) => sum + ticks, 0) / 100;
};
const cpuShare = async () => {
  await sleep(1000);
  const before = browserCpu();
  const start = Date.now();
  await sleep(5000);
  return (browserCpu() - before) / ((Date.now() - start) / 1000);
};
await browser.navigate(`http://127.0.0.1:${server.address().port}/index.html?cpu`);
await sleep(500);
const beforeKey = await cpuShare();
// The first key's way: from its keydown to the animation frame that shows
// the next picture (the second title).
await browser.evaluate(`(() => {
  const canvas = document.getElementById('laama-canvas');
  const context = canvas.getContext('2d');
  const shown = () => context.getImageData(0, 0, canvas.width, canvas.height).data.join();
  const first = shown();
  document.addEventListener('keydown', () => {
    const pressed = performance.now();
    (function look() {
      if (shown() !== first) window.keyShown = performance.now() - pressed;
      else requestAnimationFrame(look);
    })();
  }, { capture: true, once: true });
})()`);
await browser.pressKey('Enter', 'Enter', 13, '\r');
const keyShown = await browser.waitFor('window.keyShown');
await sleep(500);
await browser.pressKey('Enter', 'Enter', 13, '\r');
const afterKey = await cpuShare();
console.log(`browser CPU, all processes: title before the first key ${percent(beforeKey)}, ` +
            `question screen with sound on and the speaker silent ${percent(afterKey)} (target at most 1 % more)`);
console.log(`first key, keydown to the next picture shown: ${keyShown.toFixed(0)} ms`);

// The floor under those figures: bare pages doing only what the wait must,
// the cursor's blink (every 8 of the VGA's 70 frames a second), by an
// animation as the site does it, or by painting a 9x16 cell of a 720x400
// canvas at each turn; and beside them the yardstick of a wait that polls,
// a timer every 10 ms (the empty kbhit's longest block).
const floorSite = mkdtempSync(join(tmpdir(), 'laama-floor-'));
writeFileSync(join(floorSite, 'index.html'), `<!DOCTYPE html>
<div style="position: relative; width: 720px; height: 400px">
<canvas width="720" height="400" style="position: absolute"></canvas>
<div style="position: absolute; left: 90px; top: 77px; width: 9px; height: 2px; background: #aaa; will-change: opacity"></div>
</div><script>
  const context = document.querySelector('canvas').getContext('2d', { alpha: false });
  const cell = context.createImageData(9, 16);
  if (location.search === '?poll') {
    (function poll() { setTimeout(poll, 10); })();
  } else if (location.search === '?paint') {
    let turns = 0;
    (function blink() {
      setTimeout(blink, 8000 / 70);
      cell.data.fill(++turns % 2 ? 255 : 0);
      requestAnimationFrame(() => context.putImageData(cell, 0, 0));
    })();
  } else {
    document.querySelector('div div').animate({ opacity: [1, 0] },
      { duration: 16000 / 70, iterations: Infinity, easing: 'steps(2, jump-none)' });
  }
</script>`);
const floorServer = await serveSite(floorSite);
const bare = async (query) => {
  await browser.navigate(`http://127.0.0.1:${floorServer.address().port}/index.html${query}`);
  return `main thread ${percent(await busyShare())}, all processes ${percent(await cpuShare())}`;
};
console.log(`floor, a bare page whose cursor blinks by an animation: ${await bare('')}`);
console.log(`  painting the cursor's cell on a canvas at each turn instead: ${await bare('?paint')}`);
console.log(`  a bare 10 ms timer loop, as a polling wait: ${await bare('?poll')}`);
floorServer.close();
rmSync(floorSite, { recursive: true });

const probeServer = await serveSite(join(dirname(site), 'pacing'));
await browser.navigate(`http://127.0.0.1:${probeServer.address().port}/index.html`);
const pacing = JSON.parse(await browser.waitFor("document.getElementById('laama-result').textContent"));
probeServer.close();
console.log(`dissolve wall time / 200 ms of pauses: median ${pacing.dissolveMedian.toFixed(4)}, ` +
            `worst ${pacing.dissolveWorst.toFixed(4)} of 7 (target at most 1.02)`);
console.log(`delay(10)+kbhit tick / 10 ms, 200 ticks: ${pacing.tick.toFixed(4)} (target at most 1.01)`);

server.closeAllConnections();
server.close();
await browser.close();
