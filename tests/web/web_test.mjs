// The browser site in headless Chromium, against the native program.
//   LAAMA_SITE (the site folder), LAAMA_BINARY, PAGE_PIXELS (page_pixels)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { Browser, serveSite } from './browser.mjs';

const { LAAMA_SITE, LAAMA_BINARY, PAGE_PIXELS, PNG_PIXELS } = process.env;

let server;
let browser;
let scratch;
const url = (query = '') => `http://127.0.0.1:${server.address().port}/index.html${query}`;

before(async () => {
  server = await serveSite(LAAMA_SITE);
  browser = await Browser.launch();
  scratch = mkdtempSync(join(tmpdir(), 'laama-web-test-'));
});

after(async () => {
  server?.closeAllConnections();
  server?.close();
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// A PNG file's size, pHYs and RGBA pixels, as libpng reads it.
function pngPixels(path) {
  const output = execFileSync(PNG_PIXELS, [path], { maxBuffer: 2 ** 21 });
  const header = output.indexOf('\n');
  return { header: output.subarray(0, header).toString(), pixels: output.subarray(header + 1) };
}

// The native headless run of a key script: status, snapshots, capture.
function nativeRun(name, script) {
  const directory = join(scratch, name);
  const keys = join(scratch, `${name}.keys`);
  writeFileSync(keys, script);
  const run = spawnSync(LAAMA_BINARY, ['--headless', '--keys', keys, '--snapshots', join(directory, 'shots')],
                        { cwd: scratch, encoding: 'utf8' });
  const capturePath = join(scratch, 'laama.cap');
  const capture = existsSync(capturePath) ? readFileSync(capturePath) : null;
  rmSync(capturePath, { force: true });
  return { status: run.status, shots: join(directory, 'shots'), capture };
}

// The renderer's pictures of a snapshot in each blink phase.
function nativePictures(shots, name) {
  const [, column, row] = readFileSync(join(shots, `${name}.txt`), 'utf8').match(/^cursor (\d+) (\d+)$/m);
  const pictures = [];
  for (const characters of ['1', '0']) {
    for (const cursor of ['1', '0']) {
      pictures.push(execFileSync(PAGE_PIXELS, [join(shots, `${name}.page`), column, row, characters, cursor],
                                { maxBuffer: 2 ** 21 }));
    }
  }
  return pictures;
}

const canvasPixels = `(() => {
  const canvas = document.getElementById('laama-canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let binary = '';
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return btoa(binary);
})()`;

// Waits until the canvas shows one of the pictures, pixel for pixel.
async function waitForPicture(pictures, what) {
  const until = Date.now() + 20000;
  for (;;) {
    const shown = Buffer.from(await browser.evaluate(canvasPixels), 'base64');
    if (pictures.some((picture) => picture.equals(shown))) return;
    assert.ok(Date.now() < until, `the canvas never showed ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('the page loads without console errors and shows the first picture as the window renderer draws it', async () => {
  const native = nativeRun('first', 'wait:100 Enter wait:100 Enter Enter');
  browser.consoleProblems.length = 0;
  await browser.navigate(url());
  await waitForPicture(nativePictures(native.shots, '0001'), 'the first title picture');
  assert.deepEqual(browser.consoleProblems, []);
});

test('keys typed in the browser reach the show: two keys bring the question screen', async () => {
  const native = nativeRun('question', 'wait:100 Enter wait:100 Enter Enter');
  await browser.navigate(url());
  await waitForPicture(nativePictures(native.shots, '0001'), 'the first title picture');
  await browser.pressKey('Enter', 'Enter', 13, '\r');
  await waitForPicture(nativePictures(native.shots, '0002'), 'the second title picture');
  await browser.pressKey('Enter', 'Enter', 13, '\r');
  await waitForPicture(nativePictures(native.shots, '0003'), 'the question screen');
  assert.deepEqual(browser.consoleProblems, []);
});

const virtualRuns = [
  { name: 'chat to its end', script: 'Enter Enter Down Enter Enter wait:3000 Esc' },
  { name: 'chat with typing, script used up', script: 'Enter Enter Down Enter Enter wait:500 "moi äijä" Enter' },
  { name: 'no chat, script used up', script: 'Enter Enter Down Enter Down Enter' },
];

for (const { name, script } of virtualRuns) {
  test(`virtual clock: ${name} gives the native headless status, final screen and capture`, async () => {
    const native = nativeRun(name.replaceAll(/\W/g, '_'), script);
    await browser.navigate(url(`?clock=virtual&keys=${encodeURIComponent(script)}`));
    const result = JSON.parse(await browser.waitFor(`document.getElementById('laama-result').textContent`));
    assert.deepEqual(result, {
      status: native.status,
      final: readFileSync(join(native.shots, 'final.txt'), 'utf8'),
      capture: native.capture ? native.capture.toString('base64') : null,
    });
  });
}

test('after the chat the page offers the capture as DOS bytes and as UTF-8 text', async () => {
  const script = 'Enter Enter Down Enter Enter wait:500 "moi äijä" Enter wait:3000 Esc';
  const native = nativeRun('downloads', script);
  assert.ok(native.capture);
  await browser.navigate(url(`?clock=virtual&keys=${encodeURIComponent(script)}`));
  await browser.waitFor(`document.getElementById('laama-result').textContent`);
  const downloads = await browser.evaluate(`Promise.all([...document.querySelectorAll('a[download]')].map(
    async (link) => [link.download, btoa(String.fromCharCode(...new Uint8Array(await (await fetch(link.href)).arrayBuffer())))]))`);
  const utf8 = execFileSync('iconv', ['-f', 'CP437', '-t', 'UTF-8'], { input: native.capture });
  assert.deepEqual(Object.fromEntries(downloads), {
    'laama.cap': native.capture.toString('base64'),
    'laama.txt': utf8.toString('base64'),
  });
  assert.match(await browser.evaluate(`document.getElementById('laama-message').textContent`), /laama\.cap/);
});

test('Print Screen (keydown or keyup alone) and the picture button download the screen as a 4:3 PNG; the show never sees the key', async () => {
  const native = nativeRun('pictures', 'wait:100 Enter wait:100 Enter Enter');
  const firstTitle = nativePictures(native.shots, '0001');
  browser.consoleProblems.length = 0;
  await browser.saveDownloadsIn(join(scratch, 'saved pictures'));
  await browser.navigate(url());
  await waitForPicture(firstTitle, 'the first title picture');
  const ways = [
    ['Print Screen', () => browser.pressKey('PrintScreen', 'PrintScreen', 44)],
    ['Print Screen delivered only as keyup',
     () => browser.page('Input.dispatchKeyEvent', { type: 'keyUp', key: 'PrintScreen', code: 'PrintScreen', windowsVirtualKeyCode: 44 })],
    ['the picture button', () => browser.click('#laama-picture')],
  ];
  for (const [index, [way, save]] of ways.entries()) {
    const download = browser.nextDownload();
    await save();
    const { name, path } = await download;
    assert.equal(name, `laama-00${index + 1}.png`, way);
    const { header, pixels } = pngPixels(path);
    assert.equal(header, '720 400 pHYs 27 20 0', way);
    assert.ok(firstTitle.some((picture) => picture.equals(pixels)), `${way}: the PNG is not the first title picture`);
  }
  assert.equal(readdirSync(join(scratch, 'saved pictures')).length, ways.length);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await waitForPicture(firstTitle, 'the first title picture after the pictures were saved');
  await browser.pressKey('Enter', 'Enter', 13, '\r');
  await waitForPicture(nativePictures(native.shots, '0002'), 'the second title picture');
  assert.deepEqual(browser.consoleProblems, []);
});
