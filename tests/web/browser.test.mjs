// The show's page in Debian's Chromium (headless, driven by puppeteer-core),
// served from the web build on 127.0.0.1:
//   node tests/web/browser.test.mjs BUILD_WEB_DIR GOLDEN_NEAREST_DIGESTS
// Exits 77 (skipped) when Chromium, puppeteer-core or the build is missing.
import { test, before, after } from 'node:test';
import { skip, loadHarness } from './start.mjs';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { networkInterfaces } from 'node:os';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [buildDir, goldenFile] = process.argv.slice(2);
if (!buildDir || !goldenFile) skip('usage: browser.test.mjs BUILD_WEB_DIR GOLDEN_NEAREST_DIGESTS');
if (!existsSync(join(buildDir, 'tarnis.js'))) skip(`no web build in ${buildDir} (tools/build-web.sh makes it)`);
const harness = await loadHarness();

// The golden file's lines: frame INDEX SHOW_MS PHASE DIGEST, sound SECOND DIGEST.
const golden = { frames: new Map(), sound: new Map() };
for (const line of readFileSync(goldenFile, 'utf8').split('\n')) {
  const f = line.split(' ');
  if (f[0] === 'frame') golden.frames.set(Number(f[1]), { ms: Number(f[2]), phase: Number(f[3]), digest: f[4] });
  if (f[0] === 'sound') golden.sound.set(Number(f[1]), f[2]);
}
const goldenFps = Number(/^fps (\d+)$/m.exec(readFileSync(goldenFile, 'utf8'))[1]);
const goldenSize = /^size (\S+)$/m.exec(readFileSync(goldenFile, 'utf8'))[1];

const { state, waitFor } = harness;
let server, browser, insecure;
const inPage = readFileSync(join(here, 'in_page.js'), 'utf8');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

before(async () => {
  server = await harness.serve(buildDir);
  browser = await harness.launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  await insecure?.close();
});

// A page of the show at `query`, with the helpers in place and its errors kept.
async function open(query, { viewport = { width: 900, height: 700 }, beforeScripts, fresh, base } = {}) {
  const page = await (fresh ? await browser.createBrowserContext() : browser).newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(viewport);
  if (beforeScripts) await page.evaluateOnNewDocument(beforeScripts);
  await page.evaluateOnNewDocument(inPage);
  await page.goto((base || server.url) + query, { waitUntil: 'load' });
  return page;
}
const notes = (page) => page.$eval('#notes', (e) => e.innerText);
const canvasContent = (page) => page.evaluate(() => testing.content(testing.canvasPixels()));
async function screenshotContent(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (b) => testing.content(await testing.screenshotPixels(b)), png);
}
test('the page shows the dialog\'s choices, and "Die" ends on a plain page', async () => {
  const page = await open('');
  const form = await page.evaluate(() => ({
    sizes: [...document.querySelectorAll('input[name=size]')].map((e) => [e.value, e.checked]),
    windowed: document.querySelector('input[name=windowed]').checked,
    buttons: [...document.querySelectorAll('#choices button')].map((b) => b.textContent),
  }));
  assert.deepEqual(form.sizes, [['320x240', false], ['400x300', false], ['512x384', false], ['640x480', true], ['800x600', false]]);
  assert.equal(form.windowed, false);
  assert.deepEqual(form.buttons, ['Demo', 'Die']);
  await page.waitForFunction(() => !document.getElementById('demo').disabled);
  await page.click('#die');
  assert.equal(await page.$eval('#ended', (e) => (e.hidden ? '' : e.innerText.split('\n')[0])), 'ended');
  assert.equal((await state(page)).frames, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('"Demo" at 640x480 in the page: the intro with the sound where the picture is, a hidden page holds still, the 3D short, Escape ends it', async () => {
  const page = await open('');
  await page.waitForFunction(() => !document.getElementById('demo').disabled);
  await page.click('input[name=size][value="640x480"]');
  await page.click('input[name=windowed]');
  await page.click('#demo');

  // The sound's play position is the picture's show time, at two moments
  // (within the audio's lead and a frame): the ring's frames, counted from
  // the show's start, wrap every lap of the ring.
  for (const moment of [700, 2300]) {
    const x = await waitFor(page, (y) => y.nowMs > moment && y.audio === 'running', `${moment} ms of the show`);
    const ringMs = (x.ringFrames / 44100) * 1000, soundMs = (x.playedBytes / 4 / 44100) * 1000;
    const apart = ((((x.nowMs - soundMs) % ringMs) + ringMs * 1.5) % ringMs) - ringMs / 2;
    assert.ok(Math.abs(apart) < 100, `at ${x.nowMs} ms of the show the sound plays ${soundMs.toFixed(0)} ms into its ring of ${ringMs} ms`);
  }

  // Intro pictures: a picture window on black, on screen as in the canvas
  // (between 1.65 s and 4.8 s of the intro the picture stands still).
  let s = await waitFor(page, (x) => x.phase === 0 && x.nowMs > 2000, 'the intro');
  assert.deepEqual(await page.$eval('#screen', (c) => [c.width, c.height]), [640, 480]);
  const intro = await canvasContent(page);
  assert.ok(intro.lit > 0.05 && intro.lit < 0.4, `intro lit share ${intro.lit}`);
  assert.ok(intro.colours > 40, `intro colours ${intro.colours}`);
  const shot = await screenshotContent(page);
  assert.ok(Math.abs(shot.lit - intro.lit) < 0.02, `screenshot lit ${shot.lit}, canvas ${intro.lit}`);
  assert.equal(s.audio, 'running');

  // Another tab in front: the show's clock and its sound stop, and both go
  // on from there when the page is shown again.
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(300);
  const hidden = await state(page);
  await sleep(1200);
  const stillHidden = await state(page);
  assert.equal(hidden.audio, 'suspended');
  assert.ok(stillHidden.nowMs - hidden.nowMs < 100, `the clock moved ${stillHidden.nowMs - hidden.nowMs} ms while hidden`);
  await page.bringToFront();
  await other.close();
  s = await waitFor(page, (x) => x.frames > stillHidden.frames + 10 && x.audio === 'running', 'the show to go on');
  assert.ok(s.nowMs - stillHidden.nowMs < 1000, `the clock jumped by ${s.nowMs - stillHidden.nowMs} ms`);

  // The 3D short: the room fills the frame.
  await waitFor(page, (x) => x.phase === 1 && x.nowMs > 9500, 'the 3D short', 20000);
  const short = await canvasContent(page);
  assert.ok(short.lit > 0.6, `3D lit share ${short.lit}`);
  assert.ok(short.colours > 1000, `3D colours ${short.colours}`);
  const shortShot = await screenshotContent(page);
  assert.ok(shortShot.lit > 0.6 && shortShot.colours > 1000, `screenshot ${JSON.stringify(shortShot)}`);
  await page.screenshot({ path: join(buildDir, 'browser_test_short.png') });

  await page.keyboard.press('Escape');
  s = await waitFor(page, (x) => x.ended !== null, 'the end');
  assert.equal(s.ended, 0);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.equal(await notes(page), '');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('"Demo" without "Windowed" fills the browser\'s fullscreen at 4:3, and leaving it ends the show', async () => {
  const page = await open('?size=320x240&mute=1', { viewport: { width: 1000, height: 600 } });
  await page.waitForFunction(() => !document.getElementById('demo').disabled);
  await page.click('#demo');
  await waitFor(page, (x) => x.phase === 0 && x.nowMs > 2000, 'the intro in fullscreen');
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { fullscreen: document.fullscreenElement?.id, size: [c.width, c.height], box: [r.left, r.top, r.width, r.height] };
  });
  assert.equal(box.fullscreen, 'stage');
  assert.deepEqual(box.size, [320, 240]);
  assert.deepEqual(box.box, [100, 0, 800, 600]);
  const intro = await canvasContent(page);
  assert.ok(intro.lit > 0.05, `intro lit share ${intro.lit}`);
  const shot = await screenshotContent(page);
  assert.ok(Math.abs(shot.lit - intro.lit) < 0.03, `screenshot lit ${shot.lit}, canvas ${intro.lit}`);
  // The browser leaves fullscreen on Escape without handing the key on.
  await page.evaluate(() => document.exitFullscreen());
  const s = await waitFor(page, (x) => x.ended !== null, 'the end');
  assert.equal(s.ended, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a message after "Demo" in fullscreen leaves fullscreen, and the show goes on in the page', async () => {
  // The sound fails once the show has its fullscreen.
  const page = await open('?size=320x240', {
    beforeScripts: 'AudioWorklet.prototype.addModule = () => new Promise((_, no) => setTimeout(() => no(new Error("no worklet here")), 300));',
    fresh: true,
  });
  await page.waitForFunction(() => !document.getElementById('demo').disabled);
  await page.click('#demo');
  await page.waitForFunction(() => document.getElementById('notes').innerText !== '');
  assert.match(await notes(page), /The sound could not start \(no worklet here\)/);
  const s = await waitFor(page, (x) => x.frames > 30, 'the show in the page');
  assert.equal(await page.evaluate(() => document.fullscreenElement), null);
  assert.equal(s.ended, null);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('the address\'s parameters: a bad one is named at once and left out, and the page waits for "Demo"', async () => {
  const cases = [
    { query: 'size=320x240&windowed=1&mute=1&autostart=1&start=100000', says: /^start=: '100000' is not a show time.*; the show is 143\.70 s long\.$/ },
    { query: 'size=320x240&windowed=1&mute=1&autostart=1&start=1e9', says: /^start=: '1e9' is not a show time.*; the show is 143\.70 s long\.$/ },
    { query: 'size=320x240&windowed=1&mute=1&autostart=1&start=143.71', says: /^start=143\.71 lies past the end of the show, which is 143\.70 s long\.$/ },
    { query: 'autostart=1&mute=2&windowed=yes&colour=red&fps=0&size=640x400',
      says: /^The page leaves out colour \(not a parameter of the show\), size=640x400 \(one of 320x240, .*800x600\), windowed=yes \(1 or 0\), mute=2 \(1 or 0\), fps=0 \(.*\)\.$/ },
    // The show's last moment is a time it starts at.
    { query: 'size=320x240&windowed=1&mute=1&autostart=1&start=143.7', says: null },
  ];
  for (const c of cases) {
    const page = await open(`?${c.query}`);
    await page.waitForFunction(() => !document.getElementById('demo').disabled);
    if (c.says) {
      await sleep(300);
      const lines = (await notes(page)).split('\n');
      assert.equal(lines.length, 1, `${c.query}: ${lines}`);
      assert.match(lines[0], c.says, c.query);
      assert.equal((await state(page)).frames, 0, `${c.query}: the page waits for "Demo"`);
      assert.equal(await page.$eval('#choices', (e) => e.hidden), false, c.query);
    } else {
      const s = await waitFor(page, (x) => x.ended !== null || x.frames > 0, `${c.query}: the show`);
      assert.ok(s.nowMs >= 143700 || s.ended === 0, `${c.query}: ${JSON.stringify(s)}`);
      assert.equal(await notes(page), '', c.query);
    }
    assert.deepEqual(page.errors, [], c.query);
    await page.close();
  }
});

test('on the frame clock the page shows the round-to-nearest golden frames, from the start and from 30 s, and so does the plain build', async () => {
  // Golden frame j is the j-th frame shown from the start, or the k-th after
  // a start at golden frame j - k (a jump shows the frames of a run from the
  // start); the first few frames after a start are checked too.
  const cases = [
    { start: 0, frames: [60, 300, 900] },
    { start: 30, frames: [900, 901, 902, 1200] },
    // The page's check for WebAssembly SIMD fails: the plain build.
    { start: 0, frames: [60, 300], plain: true },
  ];
  for (const c of cases) {
    const first = c.start * goldenFps;
    for (const j of c.frames) assert.ok(golden.frames.has(j), `golden frame ${j}`);
    const page = await open(`?size=${goldenSize}&windowed=1&mute=1&autostart=1&fps=${goldenFps}&start=${c.start}`, {
      beforeScripts: (c.plain ? 'WebAssembly.validate = () => false;' : '') + `window.tarnisHooks = { digests: {}, presented(k, canvas) {
        if (${JSON.stringify(c.frames)}.includes(k + ${first})) this.digests[k + ${first}] = testing.fnv(testing.canvasPixels(), true);
      } };`,
    });
    await waitFor(page, (x) => x.frames > c.frames.at(-1) - first, `frame ${c.frames.at(-1)}`, 30000);
    const got = await page.evaluate(() => window.tarnisHooks.digests);
    const build = await page.$eval('body > script[src]', (e) => e.getAttribute('src'));
    assert.equal(build, c.plain ? 'tarnis-plain.js' : 'tarnis.js');
    for (const j of c.frames) {
      assert.equal(got[j], golden.frames.get(j).digest, `${build}, start ${c.start}: frame ${j} at ${golden.frames.get(j).ms} ms`);
    }
    await page.close();
  }
});

test('the player\'s keys in the page: Space holds the show, Right (held down) jumps ten seconds once, Space goes on, M gives a muted show its sound', async () => {
  const page = await open('?size=320x240&windowed=1&mute=1&autostart=1');
  await waitFor(page, (x) => x.nowMs > 1000, 'the show');
  assert.equal((await state(page)).audio, null, 'muted: no sound made');
  await page.keyboard.press('Space');
  await sleep(100);
  const held = await state(page);
  await sleep(700);
  assert.equal((await state(page)).nowMs, held.nowMs, 'the clock stands while paused');
  // Held down, the key repeats: one jump all the same.
  for (let repeat = 0; repeat < 4; ++repeat) await page.keyboard.down('ArrowRight');
  await page.keyboard.up('ArrowRight');
  await sleep(100);
  assert.equal((await state(page)).nowMs, held.nowMs + 10000, 'ten seconds on');
  await page.keyboard.press('Space');
  await waitFor(page, (x) => x.nowMs > held.nowMs + 10200, 'the show to go on');
  await page.keyboard.press('KeyM');
  const sounding = await waitFor(page, (x) => x.audio === 'running' && x.ringFirstFrame > 0, 'the sound M asked for');
  assert.equal(sounding.ended, null, "the show goes on");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the ring played by the AudioWorklet gives the mixer\'s samples, refilled over two laps', async () => {
  const page = await open('?mute=1');
  const seconds = 5;
  const digests = await page.evaluate(async (seconds) => {
    const t = await window.tarnisPage.ready;
    const context = new OfflineAudioContext(2, 44100 * seconds, 44100);
    await t.webPlatform.prepareAudio(context);
    t._web_start(320, 240, 1, 0, 0, 0);
    await t.webPlatform.ringHeard();
    // The page's frames would refill the ring; here a refill every quarter
    // second, heard by the worklet before the rendering goes on.
    for (let q = 1; q < seconds * 4; ++q) {
      context.suspend(q / 4).then(async () => {
        t._web_refill();
        await t.webPlatform.ringHeard();
        context.resume();
      });
    }
    const out = await context.startRendering();
    const first = t.webPlatform.ringFirstFrame();
    const left = out.getChannelData(0), right = out.getChannelData(1);
    const result = [];
    for (let s = 0; (s + 1) * 44100 + first <= out.length; ++s) {
      const samples = new Int16Array(2 * 44100);
      for (let i = 0; i < 44100; ++i) {
        samples[2 * i] = Math.round(left[first + s * 44100 + i] * 32768);
        samples[2 * i + 1] = Math.round(right[first + s * 44100 + i] * 32768);
      }
      result.push(testing.fnv(new Uint8Array(samples.buffer), false));
    }
    return result;
  }, seconds);
  assert.ok(digests.length >= 4, `${digests.length} whole seconds rendered`);
  digests.forEach((d, s) => assert.equal(d, golden.sound.get(s), `second ${s} of the sound`));
  await page.close();
});

test('a size the page cannot fit is scaled down at 4:3 and rendered at its own size', async () => {
  const page = await open('?size=800x600&windowed=1&mute=1&autostart=1', { viewport: { width: 500, height: 420 } });
  await waitFor(page, (x) => x.frames > 2, 'frames');
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, shownW: r.width, shownH: r.height };
  });
  assert.deepEqual([box.width, box.height], [800, 600]);
  assert.ok(box.shownW <= 500 && box.shownH <= 420, JSON.stringify(box));
  assert.ok(box.shownW >= 499 || box.shownH >= 419, `uses the room it has: ${JSON.stringify(box)}`);
  assert.ok(Math.abs(box.shownW / box.shownH - 4 / 3) < 0.01, `keeps 4:3: ${JSON.stringify(box)}`);
  await page.close();
});

test('without WebAssembly, WebAudio, permission for sound or a secure page the page says so; without sound the show runs', async () => {
  const cases = [
    { what: 'no WebAssembly', hide: 'delete window.WebAssembly;', says: /cannot run WebAssembly/, runs: false },
    { what: 'no WebAudio', hide: 'delete window.AudioContext; delete window.webkitAudioContext;', says: /no Web Audio/, runs: true },
    { what: 'sound blocked (no click)', hide: '', query: '&autostart=1', says: /blocked the sound/, runs: true },
    // Plain http from another address than this machine's own.
    { what: 'an insecure page', hide: '', insecure: true, says: /^The sound needs a secure page \(https, or http from localhost or 127\.0\.0\.1\)/, runs: true },
  ];
  const address = Object.values(networkInterfaces()).flat().find((a) => a.family === 'IPv4' && !a.internal)?.address;
  if (address) insecure = await harness.serve(buildDir, address);
  for (const c of cases) {
    if (c.insecure && !insecure) {
      console.log(`# ${c.what}: this machine has no address but its loopback one; case left out`);
      continue;
    }
    // A context of its own: no click on this site before, which the browser
    // would remember as leave to play sound.
    const page = await open('?size=320x240&windowed=1' + (c.query || ''), { beforeScripts: c.hide, fresh: true, base: c.insecure ? insecure.url : undefined });
    if (!c.query && c.runs) {
      await page.waitForFunction(() => !document.getElementById('demo').disabled);
      await page.click('#demo');
    }
    if (c.runs) {
      const s = await waitFor(page, (x) => x.frames > 20, `${c.what}: frames`);
      assert.notEqual(s.audio, 'running', c.what);
    } else {
      await sleep(300);
      assert.equal(await page.$eval('#demo', (b) => b.disabled), true, c.what);
    }
    assert.match(await notes(page), c.says, c.what);
    assert.deepEqual(page.errors, [], c.what);
    await page.browserContext().close();
  }
});
