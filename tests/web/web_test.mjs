// The browser site in headless Chromium, against the native program.
//   LAAMA_SITE (the site folder), LAAMA_BINARY, PAGE_PIXELS (page_pixels)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, statSync, writeFileSync, existsSync } from 'node:fs';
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

// The native headless run of a key script, from a file named "keys" as the
// page names its script: status, standard error, snapshots, capture.
function nativeRun(name, script) {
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
function nativeResult(name, script) {
  const native = nativeRun(name, script);
  if (native.status === 2) return { status: 2, final: '', capture: null, message: native.stderr.replace(/^laama: /, '').trimEnd() };
  return {
    status: native.status,
    final: readFileSync(join(native.shots, 'final.txt'), 'utf8'),
    capture: native.capture ? native.capture.toString('base64') : null,
  };
}

const testResult = async () => JSON.parse(await browser.waitFor(`document.getElementById('laama-result').textContent`));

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

// The page's layers as they are seen now, in one picture.
const canvasPixels = `(() => {
  const canvas = laamaPage.shownPicture();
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

// Plays the page to the question screen with keys typed in the browser,
// checking each picture against the native run's; that run's snapshots.
async function toTheQuestion(name) {
  const native = nativeRun(name, 'wait:100 Enter wait:100 Enter Enter');
  await browser.navigate(url());
  await waitForPicture(nativePictures(native.shots, '0001'), 'the first title picture');
  await browser.pressKey('Enter', 'Enter', 13, '\r');
  await waitForPicture(nativePictures(native.shots, '0002'), 'the second title picture');
  await browser.pressKey('Enter', 'Enter', 13, '\r');
  await waitForPicture(nativePictures(native.shots, '0003'), 'the question screen');
  return native.shots;
}

test('keys typed in the browser reach the show: two keys bring the question screen', async () => {
  await toTheQuestion('question');
  assert.deepEqual(browser.consoleProblems, []);
});

test('the page blinks the cursor and the blinking characters by itself, in the show\'s phases', async () => {
  const shots = await toTheQuestion('blinking');
  // The question's blinking white blocks at columns 32 to 34 of row 14, and
  // the cursor after them on a left half block, white on black: its lines
  // are white on the right only while the cursor shows. The screenshots
  // take that row's cells 32 to 35 alone, so they are quick.
  assert.match(readFileSync(join(shots, '0003.txt'), 'utf8'), /^cursor 35 14$/m);
  const box = await browser.evaluate(`document.getElementById('laama-screen').getBoundingClientRect().toJSON()`);
  const clip = { x: box.x + (box.width * 31) / 80, y: box.y + (box.height * 13) / 25, width: (box.width * 4) / 80,
                 height: box.height / 25, scale: 1 };
  const whiteAt = ({ header, pixels }, across, down) => {
    const [wide, high] = header.split(' ').map(Number);
    return pixels[4 * (Math.floor(down * high) * wide + Math.floor(across * wide))] > 0x80;
  };
  // A turn shows a frame or two after it is due, and later when the machine
  // keeps the page busy: a screenshot is taken once the timers due by then
  // (a late turn's among them) have run and a frame has been drawn after
  // them, and compared with the phase when there is no turn from 40 ms
  // before that wait to the screenshot's end.
  const phases = ['charactersOn', 'cursorOn'];
  const seen = Object.fromEntries(phases.map((phase) => [phase, new Set()]));
  const compared = Object.fromEntries(phases.map((phase) => [phase, 0]));
  const enough = () => phases.every((phase) => seen[phase].size === 2 && compared[phase] >= 5);
  const afterAFrame = `(() => {
    const before = performance.now();
    return new Promise((resolve) => setTimeout(() => requestAnimationFrame(() => setTimeout(() => resolve(before)))));
  })()`;
  for (const since = Date.now(); Date.now() - since < 3000 || !enough();) {
    assert.ok(Date.now() - since < 120000, `too few screenshots away from the turns: ${JSON.stringify(compared)}`);
    const start = await browser.evaluate(afterAFrame);
    const { data } = await browser.page('Page.captureScreenshot', { format: 'png', clip });
    // The phases every 10 ms over that time: a turn between two samples
    // shows, as turns come hundreds of milliseconds apart.
    const due = await browser.evaluate(`(() => {
      const end = performance.now();
      const phases = [];
      for (let time = ${start} - 40; time < end; time += 10) phases.push(laamaPage.phaseAt(time));
      return [...phases, laamaPage.phaseAt(end)];
    })()`);
    const path = join(scratch, 'blinking.png');
    writeFileSync(path, Buffer.from(data, 'base64'));
    const shot = pngPixels(path);
    const shown = { charactersOn: whiteAt(shot, 1.5 / 4, 0.5), cursorOn: whiteAt(shot, (3 * 9 + 7.5) / 36, 14 / 16) };
    for (const phase of phases) {
      seen[phase].add(shown[phase]);
      if (due.some((at) => at[phase] !== due[0][phase])) continue;
      ++compared[phase];
      assert.equal(shown[phase], due[0][phase], `${phase} at ${start.toFixed(1)} ms`);
    }
  }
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

// A script of `bytes` bytes: the keys, then a comment (no URL escapes).
const padded = (script, bytes) => `${script} #${'x'.repeat(bytes - script.length - 2)}`;
const mebibyte = 2 ** 20;
// Scripts given as bytes are sent byte for byte, %-escaped.
const addressed = (script) => (Buffer.isBuffer(script) ? [...script].map((byte) => `%${byte.toString(16).padStart(2, '0')}`).join('')
  : encodeURIComponent(script));
const limitRuns = [
  { name: 'a NUL byte in the script', script: 'Enter\0Enter' },
  { name: 'an unknown key name', script: 'Enter Entr' },
  { name: 'text that is not UTF-8', script: Buffer.from('Enter "ab\xff"', 'latin1') },
  { name: 'a script of exactly 1 MiB', script: padded('Enter Enter Down Enter Down Enter', mebibyte), fragment: true },
  { name: 'a script one byte over 1 MiB', script: padded('Enter', mebibyte + 1), fragment: true },
  { name: 'a script of 1.5 MiB', script: padded('Enter', 1.5 * mebibyte), fragment: true },
  { name: 'a script after the #', script: 'Enter Enter Down Enter Down Enter', fragment: true },
];

test('virtual clock: a script plays or is refused as natively, with the same status and message', async () => {
  for (const [index, { name, script, fragment }] of limitRuns.entries()) {
    const expected = nativeResult(name.replaceAll(/\W/g, '_'), script);
    const keys = `keys=${addressed(script)}`;
    // A query of its own each time: a change of the fragment alone loads no page.
    await browser.navigate(url(fragment ? `?clock=virtual&run=${index}#${keys}` : `?clock=virtual&run=${index}&${keys}`));
    assert.deepEqual(await testResult(), expected, name);
  }
  await browser.navigate(url('?clock=virtual'));
  assert.deepEqual(await testResult(), { status: 2, final: '', capture: null, message: 'clock=virtual needs keys= or keysfile=' },
                   'the virtual clock with no script');
});

// A script of 1 MiB whose comment is all "ä": %-escaped it is 3 MiB, more
// than an address holds.
const wideScript = (() => {
  const keys = 'Enter Enter Down Enter Enter wait:500 "moi" Enter wait:3000 Esc #';
  return Buffer.concat([Buffer.from(keys), Buffer.from('ä'.repeat((mebibyte - keys.length) / 2))]);
})();
const fileRuns = [
  { name: 'a script too long for an address', file: 'long.keys', script: wideScript, plays: true },
  { name: 'a script with a mistake on its second line', file: 'scripts/bad.keys', script: 'Enter\nEnter wait:x', plays: false },
];

test('virtual clock: keysfile= plays a script of the site\'s own as natively; one it cannot have is refused in one line', async () => {
  const directory = join(scratch, 'site with scripts');
  cpSync(LAAMA_SITE, directory, { recursive: true });
  mkdirSync(join(directory, 'scripts'));
  const site = await serveSite(directory);
  const siteUrl = (query) => `http://127.0.0.1:${site.address().port}/index.html${query}`;
  try {
    for (const { name, file, script, plays } of fileRuns) {
      writeFileSync(join(directory, file), script);
      const expected = nativeResult(name.replaceAll(/\W/g, '_'), script);
      assert.equal(expected.status === 2, !plays, name);
      if (!plays) expected.message = expected.message.replace(/^keys:/, `${file}:`);
      await browser.navigate(siteUrl(`?clock=virtual&keysfile=${encodeURIComponent(file)}`));
      assert.deepEqual(await testResult(), expected, name);
    }
    const refused = [
      ['missing.keys', 'missing.keys: cannot read the key script: HTTP 404'],
      ['http://example.invalid/x.keys', 'http://example.invalid/x.keys: a key script must come from this site'],
    ];
    for (const [file, message] of refused) {
      await browser.navigate(siteUrl(`?clock=virtual&keysfile=${encodeURIComponent(file)}`));
      assert.deepEqual(await testResult(), { status: 2, final: '', capture: null, message }, file);
    }
  } finally {
    site.closeAllConnections();
    site.close();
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

// Waits for the page to offer the capture; its bytes as Latin-1 text.
const captureOffered = async () => {
  await browser.waitFor(`document.querySelector('a[download="laama.cap"]')`, 60000);
  return Buffer.from(await browser.evaluate(`(async () => {
    const bytes = new Uint8Array(await (await fetch(document.querySelector('a[download="laama.cap"]').href)).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  })()`), 'base64').toString('latin1');
};

// Where the picture and the on-screen keys are, and how the picture is
// scaled in the screen's own pixels.
const phoneLayout = () => browser.evaluate(`(async () => {
  // After a frame: the page fits the view to its box when it has been laid out.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  const picture = document.getElementById('laama-screen').getBoundingClientRect();
  const keys = [...document.querySelectorAll('#laama-keys button')].map((key) => key.getBoundingClientRect());
  const view = document.getElementById('laama-view');
  return { picture: picture.toJSON(), keys: keys.map((key) => key.toJSON()), height: innerHeight, width: innerWidth,
           view: { width: view.width, height: view.height,
                   pixelsWide: picture.width * devicePixelRatio, pixelsHigh: picture.height * devicePixelRatio } };
})()`);

// The picture is scaled by whole pixels, each axis by the most that fits.
function assertSharpScale({ view }) {
  assert.ok(view.width % 720 === 0 && view.width <= view.pixelsWide + 0.5 && view.width + 720 > view.pixelsWide,
            `${view.width} pixels wide for ${view.pixelsWide}`);
  assert.ok(view.height % 400 === 0 && view.height <= view.pixelsHigh + 0.5 && view.height + 400 > view.pixelsHigh,
            `${view.height} pixels high for ${view.pixelsHigh}`);
}

test('on a phone the on-screen keys play the show: Esc ends the chat and the capture is offered; a composed word arrives once', async () => {
  const native = nativeRun('phone', 'wait:100 Enter wait:100 Enter Enter');
  try {
    await browser.emulatePhone(390, 844);
    await browser.navigate(url());
    await waitForPicture(nativePictures(native.shots, '0001'), 'the first title picture');
    const layout = await phoneLayout();
    assert.equal(layout.keys.length, 5);
    assertSharpScale(await phoneLayout());
    for (const key of layout.keys) {
      assert.ok(key.top >= layout.picture.bottom && key.bottom <= layout.height && key.right <= layout.width,
                `a key at ${JSON.stringify(key)} is on the picture or off the screen`);
      assert.ok(key.height >= 40, 'a key too small for a thumb');
    }
    assert.match(await browser.evaluate(`document.getElementById('laama-hint').textContent`), /Esc/);
    for (const key of ['Enter', 'Enter', 'ArrowDown', 'Enter', 'Enter']) {
      await browser.tap(`#laama-keys [data-key="${key}"]`);
      await new Promise((resolve) => setTimeout(resolve, 400));
    }
    await browser.evaluate(`document.getElementById('laama-typing').focus()`);
    for (const text of ['k', 'ki', 'kis', 'kiss', 'kissa']) {
      await browser.page('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    }
    await browser.page('Input.insertText', { text: 'kissa' });
    await browser.tap('#laama-keys [data-key="Enter"]');
    // Words still being composed when Enter or Esc is tapped go before the key.
    const compose = async (word) => {
      for (let length = 1; length <= word.length; ++length) {
        const text = word.slice(0, length);
        await browser.page('Input.imeSetComposition', { text, selectionStart: length, selectionEnd: length });
      }
    };
    await compose('kis');
    await browser.tap('#laama-keys [data-key="Enter"]');
    await compose('mo');
    await browser.tap('#laama-keys [data-key="Escape"]');
    const capture = await captureOffered();
    const lines = capture.split(/\r?\n/);
    assert.equal(capture.split('kissa').length - 1, 1, `the composed word not once in the capture:\n${capture}`);
    const typed = lines.indexOf('kissa');
    assert.deepEqual(lines.slice(typed, typed + 3), ['kissa', 'kis', 'mo'], `the words not lines of their own:\n${capture}`);
  } finally {
    await browser.emulateDesktop();
  }
});

const hintSize = () => browser.evaluate(`parseFloat(getComputedStyle(document.getElementById('laama-hint')).fontSize)`);

// On its side, in both languages, on the title and on the end screen (its
// bar is the longest: the capture's two downloads and the button to start
// again; the chat's layout is the title's).
const sideways = [[844, 390], [640, 360]].flatMap(([width, height]) => ['fi-FI,fi', 'en-GB,en'].map((accepted) => ({ width, height, accepted })));

test('a phone on its side shows the picture at the full height with every key beside it in view', async () => {
  const { userAgent } = await browser.send('Browser.getVersion');
  const chat = 'Enter Enter Down Enter Enter wait:500 "moi" Enter wait:3000 Esc';
  try {
    for (const { width, height, accepted } of sideways) {
      await browser.emulatePhone(width, height);
      await browser.page('Emulation.setUserAgentOverride', { userAgent, acceptLanguage: accepted });
      for (const [screen, query] of [['title', `?at=${width}${accepted}`], ['end', `?clock=virtual&keys=${encodeURIComponent(chat)}`]]) {
        await browser.navigate(url(query));
        if (screen === 'end') await browser.waitFor(`document.querySelector('a[download="laama.cap"]')`);
        const what = `${width}x${height} ${accepted} ${screen}`;
        const layout = await phoneLayout();
        assert.ok(Math.abs(layout.picture.height - layout.height) <= 1, `${what}: picture ${layout.picture.height} high in ${layout.height}`);
        assertSharpScale(layout);
        for (const key of layout.keys) {
          assert.ok(key.left >= layout.picture.right && key.top >= 0 && key.bottom <= layout.height && key.right <= layout.width,
                    `${what}: a key at ${JSON.stringify(key)} is on the picture or off the screen`);
        }
        assert.ok(await hintSize() >= 12, `${what}: the hint smaller than 12 px`);
      }
    }
  } finally {
    await browser.page('Emulation.setUserAgentOverride', { userAgent });
    await browser.emulateDesktop();
  }
});

test('at twice the density the picture shows only its own colours: no smoothing blurs the text', async () => {
  const native = nativeRun('dense', 'wait:100 Enter wait:100 Enter Enter');
  try {
    await browser.emulatePhone(390, 844, 2);
    await browser.navigate(url());
    await waitForPicture(nativePictures(native.shots, '0001'), 'the first title picture');
    const shown = Buffer.from(await browser.evaluate(canvasPixels), 'base64');
    const colours = new Set();
    for (let i = 0; i < shown.length; i += 4) colours.add(shown.readUIntBE(i, 3));
    const box = await browser.evaluate(`document.getElementById('laama-view').getBoundingClientRect().toJSON()`);
    const { data } = await browser.page('Page.captureScreenshot',
      { format: 'png', clip: { x: box.x, y: box.y, width: box.width, height: box.height, scale: 1 } });
    const path = join(scratch, 'dense.png');
    writeFileSync(path, Buffer.from(data, 'base64'));
    const { header, pixels } = pngPixels(path);
    assert.match(header, /^780 /, 'the screenshot not in the screen\'s own pixels');
    let strangers = 0;
    for (let i = 0; i < pixels.length; i += 4) if (!colours.has(pixels.readUIntBE(i, 3))) ++strangers;
    assert.equal(strangers, 0, `${strangers} pixels in colours the picture does not have`);
    assert.ok(await hintSize() >= 12, 'the hint smaller than 12 px');
  } finally {
    await browser.emulateDesktop();
  }
});

test('the sound output pauses while the speaker is silent and plays again at the next chirp', async () => {
  // Notes the page's audio context and the loudest sample it is sent.
  const watch = await browser.page('Page.addScriptToEvaluateOnNewDocument', { source: `
    window.loudest = 0;
    const Native = window.AudioContext;
    window.AudioContext = class extends Native {
      constructor(options) {
        super(options);
        window.laamaAudio = this;
        window.audioStates = [];
        this.addEventListener('statechange', () => window.audioStates.push(this.state));
      }
    };
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (data, ...rest) {
      if (data instanceof Float32Array) for (const sample of data) window.loudest = Math.max(window.loudest, Math.abs(sample));
      return post.call(this, data, ...rest);
    };` });
  try {
    await browser.navigate(url());
    await new Promise((resolve) => setTimeout(resolve, 300));
    await browser.pressKey('Enter', 'Enter', 13, '\r');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await browser.pressKey('Enter', 'Enter', 13, '\r');
    await browser.waitFor(`window.laamaAudio && window.laamaAudio.state === 'suspended'`);
    assert.equal(await browser.evaluate('window.loudest'), 0, 'sound before any chirp');
    await browser.evaluate('window.audioStates.length = 0');
    // Into the story, whose keys lead to its first chirps.
    for (const until = Date.now() + 60000; !(await browser.evaluate('window.loudest > 0.1'));) {
      assert.ok(Date.now() < until, 'no chirp was heard');
      await browser.pressKey('Enter', 'Enter', 13, '\r');
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    await browser.waitFor(`window.audioStates.includes('suspended')`);
    assert.deepEqual((await browser.evaluate('window.audioStates')).slice(0, 2), ['running', 'suspended']);
  } finally {
    await browser.page('Page.removeScriptToEvaluateOnNewDocument', watch);
  }
});

const languages = [
  { accepted: 'fi-FI,fi', language: 'fi', fullScreen: 'Koko ruutu' },
  { accepted: 'en-GB,en', language: 'en', fullScreen: 'Full screen' },
  { accepted: 'de-DE,de', language: 'en', fullScreen: 'Full screen' },
  { accepted: 'sv-FI,fi', language: 'fi', fullScreen: 'Koko ruutu' },
];

test('the page speaks Finnish to a browser that prefers it and English otherwise', async () => {
  const { userAgent } = await browser.send('Browser.getVersion');
  try {
    for (const { accepted, language, fullScreen } of languages) {
      await browser.page('Emulation.setUserAgentOverride', { userAgent, acceptLanguage: accepted });
      await browser.navigate(url(`?languages=${accepted}`));
      assert.deepEqual(await browser.evaluate(`[document.documentElement.lang, document.getElementById('laama-fullscreen').textContent]`),
                       [language, fullScreen], accepted);
    }
  } finally {
    await browser.page('Emulation.setUserAgentOverride', { userAgent });
  }
});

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
