// What the page says when it cannot run or cannot sound: one line each, in
// the page's language.
import assert from 'node:assert/strict';
import { cpSync, readFileSync, rmSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { serveSite } from './browser.mjs';
import { LAAMA_SITE, browser, nativePictures, nativeRun, scratch, testResult, url, waitForPicture } from './site_session.mjs';

// Scripts run before the page's own, each taking away a part of the browser.
const crippled = [
  { name: 'without Web Audio', source: 'delete window.AudioContext;',
    line: 'No sound, as this browser has no Web Audio: the show goes on silent.' },
  { name: 'with an AudioContext that cannot be made',
    source: 'window.AudioContext = class { constructor() { throw new DOMException("no device", "NotSupportedError"); } };',
    line: 'No sound, as the browser\'s sound would not start: the show goes on silent.' },
  { name: 'with an audio worklet that cannot load',
    source: 'AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException("blocked", "AbortError"));',
    line: 'No sound, as the browser\'s sound would not start: the show goes on silent.' },
];

async function withScript(source, run) {
  const watch = await browser.page('Page.addScriptToEvaluateOnNewDocument', { source });
  try {
    await run();
  } finally {
    await browser.page('Page.removeScriptToEvaluateOnNewDocument', watch);
  }
}

const shownMessage = () => browser.waitFor(`document.getElementById('laama-message').textContent`);

test('a browser without WebAssembly is told in one line to try another, in the test mode\'s result too', async () => {
  await withScript('delete window.WebAssembly;', async () => {
    await browser.navigate(url('?clock=virtual&keys=Enter'));
    const result = await testResult();
    assert.equal(result.status, 2);
    assert.equal(result.message, 'laama cannot start in this browser, as it has no WebAssembly: try another browser.');
    assert.equal(await shownMessage(), result.message);
  });
});

test('a browser whose sound cannot start says so in one line and the show goes on silent', async () => {
  const native = nativeRun('no_audio', 'wait:100 Enter wait:100 Enter Enter');
  for (const { name, source, line } of crippled) {
    await withScript(source, async () => {
      browser.consoleProblems.length = 0;
      await browser.navigate(url());
      await waitForPicture(nativePictures(native.shots, '0001'), `the first title picture ${name}`);
      await browser.pressKey('Enter', 'Enter', 13, '\r');
      assert.equal(await shownMessage(), line, name);
      await waitForPicture(nativePictures(native.shots, '0002'), `the second title picture ${name}`);
      await browser.pressKey('Enter', 'Enter', 13, '\r');
      await waitForPicture(nativePictures(native.shots, '0003'), `the question screen ${name}`);
    });
  }
});

// Copies of the site with a file missing or cut short: at its half, or
// cleanly, at the end of a statement, where what is left still runs.
const cutAt = (name, where) => (directory) => {
  const path = join(directory, name);
  truncateSync(path, where(readFileSync(path)));
};
const half = (bytes) => Math.floor(bytes.length / 2);
const beforeLastLine = (bytes) => bytes.lastIndexOf(';', bytes.lastIndexOf('window.laamaComplete')) + 1;
const atAStatement = (bytes) => bytes.indexOf(';', Math.floor(bytes.length / 4)) + 1;
const missing = (name) => (directory) => rmSync(join(directory, name));
const noWasm = { en: 'laama cannot start, as laama.wasm is missing or incomplete: reload the page.',
                 fi: 'laama ei käynnisty, koska laama.wasm puuttuu tai on vajaa: lataa sivu uudestaan.' };
const noScript = { en: 'laama cannot start, as laama.js is missing or incomplete: reload the page.',
                   fi: 'laama ei käynnisty, koska laama.js puuttuu tai on vajaa: lataa sivu uudestaan.' };
const brokenSites = [
  { name: 'without laama.wasm', spoil: missing('laama.wasm'), line: noWasm },
  { name: 'with half of laama.wasm', spoil: cutAt('laama.wasm', half), line: noWasm },
  { name: 'without laama.js', spoil: missing('laama.js'), line: noScript },
  { name: 'with half of laama.js', spoil: cutAt('laama.js', half), line: noScript },
  { name: 'with laama.js cut at a statement', spoil: cutAt('laama.js', atAStatement), line: noScript },
  { name: 'with laama.js cut before its last statement', spoil: cutAt('laama.js', beforeLastLine), line: noScript },
];

test('a site with a file missing or cut short says so in one line in the page\'s language, and in the test mode\'s result', async () => {
  const { userAgent } = await browser.send('Browser.getVersion');
  for (const { name, spoil, line } of brokenSites) {
    const directory = join(scratch, name.replaceAll(/\W/g, '_'));
    cpSync(LAAMA_SITE, directory, { recursive: true });
    spoil(directory);
    const broken = await serveSite(directory);
    const brokenUrl = (query) => `http://127.0.0.1:${broken.address().port}/index.html${query}`;
    try {
      await browser.page('Emulation.setUserAgentOverride', { userAgent, acceptLanguage: 'fi-FI,fi' });
      await browser.navigate(brokenUrl('?in=fi'));
      assert.equal(await shownMessage(), line.fi, name);
      await browser.page('Emulation.setUserAgentOverride', { userAgent });
      await browser.navigate(brokenUrl(''));
      assert.equal(await shownMessage(), line.en, name);
      await browser.navigate(brokenUrl('?clock=virtual&keys=Enter'));
      assert.deepEqual(await testResult(), { status: 2, final: '', capture: null, message: line.en }, name);
    } finally {
      await browser.page('Emulation.setUserAgentOverride', { userAgent });
      broken.closeAllConnections();
      broken.close();
    }
  }
});
