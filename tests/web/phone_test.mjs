// On a phone: the on-screen keys, the layout upright and on its side, and
// the picture at twice the density.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { browser, canvasPixels, nativePictures, nativeRun, pngPixels, scratch, url, waitForPicture } from './site_session.mjs';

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
