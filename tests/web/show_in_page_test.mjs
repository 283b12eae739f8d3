// The show in the page against the native program: its pictures, keys,
// blinking, subtitles, sound, languages and downloads.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { browser, nativePictures, nativeRun, pngPixels, scratch, url, waitForPicture } from './site_session.mjs';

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

test('the subtitles show under the picture as page text with a switch, on unless the browser prefers Finnish', async () => {
  const { userAgent } = await browser.send('Browser.getVersion');
  const captions = `(() => { const c = document.getElementById('laama-captions');
    return [c.hidden, c.getAttribute('aria-live'), document.getElementById('laama-subtitles').getAttribute('aria-pressed')]; })()`;
  try {
    for (const { accepted, query, shown } of [{ accepted: 'en-US', query: '', shown: true },
                                              { accepted: 'fi-FI', query: '', shown: false },
                                              { accepted: 'en-US', query: '&subtitles=off', shown: false },
                                              { accepted: 'fi-FI', query: '&subtitles=en', shown: true }]) {
      await browser.page('Emulation.setUserAgentOverride', { userAgent, acceptLanguage: accepted });
      await browser.navigate(url(`?keys=${encodeURIComponent('wait:100 Space wait:100 Space')}${query}`));
      assert.deepEqual(await browser.evaluate(captions), [!shown, 'polite', shown ? 'true' : 'false'], accepted + query);
    }
    await browser.page('Emulation.setUserAgentOverride', { userAgent, acceptLanguage: 'en-US' });
    await browser.navigate(url(`?keys=${encodeURIComponent('wait:100 Space wait:100 Space')}`));
    await browser.waitFor(`document.getElementById('laama-captions').textContent.includes('LAAMA ASKS') || ''`);
    assert.equal(await browser.evaluate(`document.getElementById('laama-captions').textContent`),
                 'LAAMA ASKS\nwAnNa kN0w h0w 2 sTaRt uR oWn b0aRd?');
    await browser.evaluate(`document.getElementById('laama-subtitles').click()`);
    assert.deepEqual(await browser.evaluate(captions), [true, 'polite', 'false']);
  } finally {
    await browser.page('Emulation.setUserAgentOverride', { userAgent });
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
