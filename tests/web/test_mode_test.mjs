// The test mode (clock=virtual): a key script plays, or is refused, as the
// native headless run plays or refuses it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { serveSite } from './browser.mjs';
import { LAAMA_BINARY, LAAMA_SITE, browser, nativeResult, nativeRun, scratch, testResult, url } from './site_session.mjs';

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

test('virtual clock with subtitles=en: the native run\'s final screen with its subtitle lines, and its WebVTT file', async () => {
  const script = 'Enter Enter Enter wait:500 Space wait:700 Space Space "moi" Enter';
  const directory = join(scratch, 'subtitled');
  mkdirSync(directory, { recursive: true });
  writeFileSync(join(directory, 'keys'), script);
  const run = spawnSync(LAAMA_BINARY, ['--headless', '--keys', 'keys', '--snapshots', 'shots', '--subtitles', 'en',
                                       '--subtitles-file', 'x.vtt'], { cwd: directory, encoding: 'utf8' });
  await browser.navigate(url(`?clock=virtual&subtitles=en&keys=${encodeURIComponent(script)}`));
  const result = await testResult();
  const vtt = readFileSync(join(directory, 'x.vtt'), 'utf8');
  assert.match(vtt, /WHAT'D YA GET FOR CHRISTMAS/);
  assert.deepEqual(result, { status: run.status, final: readFileSync(join(directory, 'shots', 'final.txt'), 'utf8'),
                             capture: null, subtitles: vtt });
  await browser.navigate(url(`?clock=virtual&subtitles=off&keys=${encodeURIComponent(script)}`));
  assert.equal((await testResult()).subtitles, undefined);
});

test('virtual clock with subtitles=en: each way through the show has the native run\'s WebVTT file', async () => {
  for (const { name, script } of virtualRuns) {
    const directory = join(scratch, `subtitled ${name.replaceAll(/\W/g, '_')}`);
    mkdirSync(directory, { recursive: true });
    writeFileSync(join(directory, 'keys'), script);
    spawnSync(LAAMA_BINARY, ['--headless', '--keys', 'keys', '--subtitles', 'en', '--subtitles-file', 'x.vtt'], { cwd: directory });
    await browser.navigate(url(`?clock=virtual&subtitles=en&keys=${encodeURIComponent(script)}`));
    assert.equal((await testResult()).subtitles, readFileSync(join(directory, 'x.vtt'), 'utf8'), name);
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
