// The unpacked web release opened from disk (file://) in Debian's Chromium,
// with its default rules for such pages (no fetch of a file beside the page):
//   node tests/web/zip.test.mjs UNPACKED_FOLDER
// Exits 77 (skipped) when Chromium or puppeteer-core is missing.
import { test, before, after } from 'node:test';
import { loadHarness } from './start.mjs';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [folder] = process.argv.slice(2);
const harness = await loadHarness();
const { state, waitFor } = harness;
const page_url = pathToFileURL(join(resolve(folder), 'index.html')).href;

let browser;
before(async () => {
  browser = await harness.launch();
});
after(async () => {
  await browser?.close();
});

test('the release folder holds the page, both builds, the licence and the notices', () => {
  const files = readdirSync(folder).sort();
  assert.deepEqual(files, ['LICENSE', 'index.html', 'notices', 'tarnis-plain.js', 'tarnis.js']);
  assert.deepEqual(readdirSync(join(folder, 'notices')).sort(), ['emscripten.txt', 'llvm-runtime.txt', 'musl.txt', 'stb.txt']);
});

test('opened from disk, "Demo" plays the 3D short with sound and the keys work, with either build', async () => {
  const cases = [
    { build: 'tarnis.js', before: '' },
    // A browser without WebAssembly SIMD refuses the page's probe module.
    { build: 'tarnis-plain.js', before: 'WebAssembly.validate = () => false;' },
  ];
  for (const c of cases) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('requestfailed', (r) => errors.push(`${r.url().slice(0, 80)}: ${r.failure()?.errorText}`));
    await page.setViewport({ width: 900, height: 700 });
    if (c.before) await page.evaluateOnNewDocument(c.before);
    await page.goto(page_url + '?size=320x240&windowed=1&start=10', { waitUntil: 'load' });
    await page.waitForFunction(() => !document.getElementById('demo').disabled, { timeout: 20000 });
    assert.equal(await page.$eval('body > script[src]', (e) => e.getAttribute('src')), c.build);
    await page.click('#demo');

    let s = await waitFor(page, (x) => x.phase === 1 && x.frames > 30, `${c.build}: the 3D short`, 20000);
    assert.ok(s.nowMs >= 10000, `${c.build}: started at ${s.nowMs} ms, not at start=10`);
    assert.equal(s.audio, 'running', `${c.build}: the sound plays (its worklet loaded from disk)`);
    assert.deepEqual(await page.$eval('#screen', (e) => [e.width, e.height]), [320, 240]);
    const content = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      const colours = new Set();
      for (let i = 0; i < rgba.length; i += 4) {
        const v = rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16);
        if (v) ++lit;
        colours.add(v);
      }
      return { lit: lit / (rgba.length / 4), colours: colours.size };
    });
    assert.ok(content.lit > 0.6 && content.colours > 500, `${c.build}: the room fills the frame: ${JSON.stringify(content)}`);

    await page.keyboard.press('Space');
    const held = await waitFor(page, (x) => x.frames > s.frames, `${c.build}: a frame after Space`);
    await page.keyboard.press('ArrowRight');
    s = await waitFor(page, (x) => x.nowMs >= held.nowMs + 9000, `${c.build}: the jump of Right`);
    assert.ok(s.nowMs - held.nowMs <= 10100, `${c.build}: Right jumped ${s.nowMs - held.nowMs} ms`);
    await page.keyboard.press('Escape');
    s = await waitFor(page, (x) => x.ended !== null, `${c.build}: the end`);
    assert.equal(s.ended, 0);
    assert.equal(await page.$eval('#notes', (e) => e.innerText), '', c.build);
    assert.deepEqual(errors, [], c.build);
    await context.close();
  }
});
