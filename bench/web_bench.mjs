// Figures of the browser site in headless Chromium on this machine:
//   cmake --build build --target web_pacing_probe
//   node bench/web_bench.mjs build/web/site
// what a first visit transfers (gzip and brotli) and which files it asks
// for, navigation start to the first picture on the canvas, the main
// thread's busy share and the whole browser's CPU (every process) while the
// first title waits for a key, side by side with the floor (a bare page
// that paints only the cursor's cell at the same rate), the same on the
// end screen with the drawings it makes, the CPU on the question screen
// after the first key (sound on, speaker silent), on a cold start the first
// key's way to the picture, the wipe after it with its longest gap between
// frames and when the first audio context is made, and the pacing on the
// page's clock (the probe's page, built beside the site in pacing/).
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { Browser, serveSite } from '../tests/web/browser.mjs';
import { printSiteSizes } from '../tools/site_size.mjs';

const site = process.argv[2] ?? 'build/web/site';
printSiteSizes(site);

const server = await serveSite(site);
const browser = await Browser.launch();
const siteUrl = (query) => `http://127.0.0.1:${server.address().port}/index.html${query}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The files a first visit asks for, in a fresh profile.
await browser.page('Network.enable');
const asked = [];
const noteRequest = (message) => {
  if (message.method === 'Network.requestWillBeSent') asked.push(new URL(message.params.request.url).pathname.slice(1));
};
browser.listeners.push(noteRequest);
await browser.navigate(siteUrl(''));
await sleep(1000);
browser.listeners.splice(browser.listeners.indexOf(noteRequest), 1);
await browser.page('Network.disable');
console.log(`a first visit asks for: ${asked.join(', ')}`);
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
  await browser.navigate(siteUrl(`?run=${i}`));
  runs.push(await browser.waitFor('window.firstPicture'));
}
runs.sort((a, b) => a - b);
await browser.page('Page.removeScriptToEvaluateOnNewDocument', watch);
console.log(`navigation start to first picture: median ${runs[2].toFixed(0)} ms, ` +
            `range ${runs[0].toFixed(0)}-${runs[4].toFixed(0)} ms over 5 loads (target at most 500 ms)`);

await browser.page('Performance.enable', { timeDomain: 'timeTicks' });
const mainThread = async () => {
  const { metrics } = await browser.page('Performance.getMetrics');
  const value = (name) => metrics.find((metric) => metric.name === name).value;
  return { task: value('TaskDuration'), at: value('Timestamp') };
};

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

// The main thread's busy share and the whole browser's CPU over the same
// 5 s of the page now shown, after a second of settling.
const shares = async () => {
  await sleep(1000);
  const before = { main: await mainThread(), cpu: browserCpu(), at: Date.now() };
  await sleep(5000);
  const after = { main: await mainThread(), cpu: browserCpu(), at: Date.now() };
  return { main: (after.main.task - before.main.task) / (after.main.at - before.main.at),
           all: (after.cpu - before.cpu) / ((after.at - before.at) / 1000) };
};
const percent = (share) => `${(share * 100).toFixed(2)} %`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${percent(Math.min(...values))}-${percent(Math.max(...values))}`;

// The floor: a bare page doing only what the wait must, painting the
// cursor's 9x16 cell of a 720x400 canvas in a frame at each turn (every 8
// of the VGA's 70 frames a second), shown at 4:3 as the site shows it.
const floorSite = mkdtempSync(join(tmpdir(), 'laama-floor-'));
writeFileSync(join(floorSite, 'index.html'), `<!DOCTYPE html>
<canvas width="720" height="400" style="width: 720px; height: 540px"></canvas>
<script>
  const context = document.querySelector('canvas').getContext('2d', { alpha: false });
  const cell = context.createImageData(9, 16);
  let turns = 0;
  (function blink() {
    setTimeout(blink, 8000 / 70);
    cell.data.fill(++turns % 2 ? 255 : 0);
    requestAnimationFrame(() => context.putImageData(cell, 90, 77));
  })();
</script>`);
const floorServer = await serveSite(floorSite);

// The first title and the floor in turns, five times each: the machine's
// load changes less between neighbours than over the whole run, and a
// figure of 5 s moves by a third from one to the next.
const rounds = 5;
const floorRuns = [];
const titleRuns = [];
for (let round = 0; round < rounds; ++round) {
  await browser.navigate(`http://127.0.0.1:${floorServer.address().port}/index.html?${round}`);
  floorRuns.push(await shares());
  await browser.navigate(siteUrl(`?title=${round}`));
  titleRuns.push(await shares());
}
floorServer.close();
rmSync(floorSite, { recursive: true });
const floor = { main: median(floorRuns.map((run) => run.main)), all: median(floorRuns.map((run) => run.all)) };
const ratios = (runs, key) => runs.map((run, i) => run[key] / floorRuns[i][key]);
const spread = (values) => `${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)}`;
console.log(`floor, a bare page painting the cursor's cell at each turn, ${rounds} x 5 s: main thread ${range(floorRuns.map((run) => run.main))}, ` +
            `all processes ${range(floorRuns.map((run) => run.all))}`);
console.log(`the first title waiting for a key, ${rounds} x 5 s, each after the floor: main thread ${range(titleRuns.map((run) => run.main))} ` +
            `(median ${median(ratios(titleRuns, 'main')).toFixed(2)} x the floor beside it, ${spread(ratios(titleRuns, 'main'))} x; ` +
            `goal at most 1.1 x), all processes ${range(titleRuns.map((run) => run.all))} ` +
            `(median ${median(ratios(titleRuns, 'all')).toFixed(2)} x, ${spread(ratios(titleRuns, 'all'))} x)`);
const beside = (measured) => `main thread ${percent(measured.main)} (${(measured.main / floor.main).toFixed(2)} x the floor's median), ` +
  `all processes ${percent(measured.all)} (${(measured.all / floor.all).toFixed(2)} x)`;

// Counts the page's drawings into the view it shows.
const countDrawings = await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `
  window.drawings = 0;
  for (const name of ['drawImage', 'fillRect']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      if (this.canvas.id === 'laama-view') ++window.drawings;
      return draw.apply(this, args);
    };
  }` });

// The end screen: a demo script that declines the chat ends the show.
await browser.navigate(siteUrl(`?keys=${encodeURIComponent('Enter Enter Down Enter Down Enter')}`));
await browser.waitFor(`[...document.querySelectorAll('#laama-bar button')].some((button) => button.textContent === 'Start again')`,
                      120000);
await sleep(500);
const drawnBefore = await browser.evaluate('window.drawings');
const ended = await shares();
const drawnAfter = await browser.evaluate('window.drawings');
console.log(`6 s of the end screen: ${drawnAfter - drawnBefore} drawings, ${beside(ended)}`);
await browser.page('Page.removeScriptToEvaluateOnNewDocument', countDrawings);

// A cold start's first key: from its keydown to the animation frame that
// shows the next picture (the second title), the longest gap between
// frames in the 1.5 s after it, while the wipe runs and the sound starts,
// and when after the key the first audio context is made and how long
// that takes.
const timeAudio = await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `
  const Native = window.AudioContext;
  window.AudioContext = class extends Native {
    constructor(options) {
      const start = performance.now();
      super(options);
      window.audioMade = { start, took: performance.now() - start };
    }
  };` });
await browser.navigate(siteUrl('?cold'));
await browser.waitFor(`(() => {
  const canvas = document.getElementById('laama-canvas');
  return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.some((value, i) => i % 4 !== 3 && value);
})()`);
await browser.evaluate(`(() => {
  const canvas = document.getElementById('laama-canvas');
  const context = canvas.getContext('2d');
  const shown = () => new Uint32Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
  const same = (a, b) => a.every((value, i) => value === b[i]);
  document.addEventListener('keydown', () => {
    const pressed = performance.now();
    window.pressed = pressed;
    let previous = shown();
    let last = pressed;
    const gaps = [];
    (function frame(now) {
      const picture = shown();
      if (!same(picture, previous)) {
        window.keyShown ??= now - pressed;
        window.lastChange = now - pressed;
        previous = picture;
      }
      gaps.push([now - pressed, now - last]);
      last = now;
      if (now - pressed < 1500) {
        requestAnimationFrame(frame);
        return;
      }
      window.longestGap = Math.max(...gaps.filter(([at]) => at <= window.lastChange).map(([, gap]) => gap));
      window.framesDone = true;
    })(pressed);
  }, { capture: true, once: true });
})()`);
await browser.pressKey('Enter', 'Enter', 13, '\r');
await browser.waitFor('window.framesDone');
const [keyShown, lastChange, longestGap] = await browser.evaluate('[window.keyShown, window.lastChange, window.longestGap]');
const audioMade = await browser.waitFor('window.audioMade && [window.audioMade.start - window.pressed, window.audioMade.took]');
await browser.page('Page.removeScriptToEvaluateOnNewDocument', timeAudio);
console.log(`first key on a cold start: the next picture ${keyShown.toFixed(0)} ms after the keydown, the wipe's last ` +
            `${lastChange.toFixed(0)} ms, the longest gap between frames until then ${longestGap.toFixed(0)} ms; ` +
            `the first audio context made ${audioMade[0].toFixed(0)} ms after the keydown, taking ${audioMade[1].toFixed(0)} ms`);
await browser.pressKey('Enter', 'Enter', 13, '\r');
const question = await shares();
console.log(`5 s of the question screen with sound on and the speaker silent: ${beside(question)}`);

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
