// What the browser tests share: the site served, one headless Chromium, a
// scratch folder, the native program's runs to compare with, and the page's
// pictures and results.
//   LAAMA_SITE (the site folder), LAAMA_BINARY, PAGE_PIXELS (page_pixels),
//   PNG_PIXELS (png_pixels)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { Browser, serveSite } from './browser.mjs';

export const { LAAMA_SITE, LAAMA_BINARY, PAGE_PIXELS, PNG_PIXELS } = process.env;

let server;
export let browser;
export let scratch;
export const url = (query = '') => `http://127.0.0.1:${server.address().port}/index.html${query}`;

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
export function pngPixels(path) {
  const output = execFileSync(PNG_PIXELS, [path], { maxBuffer: 2 ** 21 });
  const header = output.indexOf('\n');
  return { header: output.subarray(0, header).toString(), pixels: output.subarray(header + 1) };
}

// The native headless run of a key script, from a file named "keys" as the
// page names its script: status, standard error, snapshots, capture.
export function nativeRun(name, script) {
  const directory = join(scratch, name);
  mkdirSync(directory, { recursive: true });
  writeFileSync(join(directory, 'keys'), script);
  const run = spawnSync(LAAMA_BINARY, ['--headless', '--keys', 'keys', '--snapshots', 'shots'],
                        { cwd: directory, encoding: 'utf8' });
  const capturePath = join(directory, 'laama.cap');
  const capture = existsSync(capturePath) ? readFileSync(capturePath) : null;
  return { status: run.status, stderr: run.stderr, shots: join(directory, 'shots'), capture };
}

// What the test mode must write for a script: the native run's status, final
// screen and capture, or for a refused script its status and message.
export function nativeResult(name, script) {
  const native = nativeRun(name, script);
  if (native.status === 2) return { status: 2, final: '', capture: null, message: native.stderr.replace(/^laama: /, '').trimEnd() };
  return {
    status: native.status,
    final: readFileSync(join(native.shots, 'final.txt'), 'utf8'),
    capture: native.capture ? native.capture.toString('base64') : null,
  };
}

export const testResult = async () => JSON.parse(await browser.waitFor(`document.getElementById('laama-result').textContent`));

// The renderer's pictures of a snapshot in each blink phase.
export function nativePictures(shots, name) {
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

// The page's layers as they are seen now, in one picture.
export const canvasPixels = `(() => {
  const canvas = laamaPage.shownPicture();
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let binary = '';
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return btoa(binary);
})()`;

// Waits until the canvas shows one of the pictures, pixel for pixel.
export async function waitForPicture(pictures, what) {
  const until = Date.now() + 20000;
  for (;;) {
    const shown = Buffer.from(await browser.evaluate(canvasPixels), 'base64');
    if (pictures.some((picture) => picture.equals(shown))) return;
    assert.ok(Date.now() < until, `the canvas never showed ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
