// Frames per second of the main phase in the browser build beside the
// native one, on the same stretch of show (0 to 24 s, so the short from 8 s
// on) at 640x480 and 800x600, the best of three runs of each (a machine that
// other work shares only ever slows a run down):
//   native   build/tarnis-capture --bench on one render thread (the page has
//            one thread) and on every core
//   node     build-web*/tarnis-capture.js --bench
//   chromium the page on a frame clock of 60 per second, timing each frame's
//            call into the module (drawing, presentation, putImageData)
// with WebAssembly SIMD on (build-web) and off (build-web-nosimd). The floor:
// the page at 800x600 with SIMD at 60 % of native on one thread or better.
//   node bench/web/web_fps.mjs NATIVE_BUILD WEB_BUILD [WEB_BUILD_NOSIMD]
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { serve, launch } from '../../tests/web/harness.mjs';

const [nativeDir, simdDir, plainDir] = process.argv.slice(2);
if (!nativeDir || !simdDir) {
  console.error('usage: web_fps.mjs NATIVE_BUILD WEB_BUILD [WEB_BUILD_NOSIMD]');
  process.exit(2);
}
const SIZES = ['640x480', '800x600'];
const END_S = 24;
const RUNS = 3;
const FLOOR = 0.6;

// "main    1919 frames     105.3 frames/s ..." from the capture's --bench.
function captureMainFps(command, args) {
  const out = execFileSync(command[0], [...command.slice(1), '--bench', '--end', String(END_S), '--quiet', ...args], {
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
  });
  const m = /^main\s+\d+ frames\s+([\d.]+) frames\/s/m.exec(out);
  if (!m) throw new Error(`no main phase in: ${out}`);
  return Number(m[1]);
}

async function pageMainFps(browser, url, size) {
  const page = await browser.newPage();
  await page.goto(`${url}?size=${size}&windowed=1&mute=1&fps=60`, { waitUntil: 'load' });
  await page.waitForFunction(() => !document.getElementById('demo').disabled);
  await page.evaluate(async (endMs) => {
    const t = await window.tarnisPage.ready;
    let frame = t._web_frame;
    window.timing = { frames: 0, ms: 0, done: false };
    const timed = () => {
      const main = t._web_phase() === 1 && t._web_now_ms() < endMs;
      const begin = performance.now();
      try {
        frame();
      } finally {
        if (main) {
          window.timing.frames += 1;
          window.timing.ms += performance.now() - begin;
        }
        if (t._web_now_ms() >= endMs) window.timing.done = true;
        // The module's first call puts its own export in place of ours.
        if (t._web_frame !== timed) {
          frame = t._web_frame;
          t._web_frame = timed;
        }
      }
    };
    t._web_frame = timed;
  }, END_S * 1000);
  await page.click('#demo');
  // Looked at once a second; a show that stops or stalls ends the run.
  const limit = Date.now() + 240000;
  for (;;) {
    await new Promise((done) => setTimeout(done, 1000));
    const s = await page.evaluate(() => ({ ...window.timing, notes: document.getElementById('notes').innerText }));
    if (s.done) break;
    if (s.notes || Date.now() > limit) throw new Error(`the page at ${size} stopped: ${JSON.stringify(s)}`);
  }
  const { frames, ms } = await page.evaluate(() => window.timing);
  await page.close();
  return frames / (ms / 1000);
}

const best = async (measure) => {
  let top = 0;
  for (let i = 0; i < RUNS; ++i) top = Math.max(top, await measure());
  return top;
};
const rows = [];
const report = (row) => {
  rows.push(row);
  console.error(`${row.size} ${row.what}: ${row.fps.toFixed(1)} frames/s`);
};
const builds = [['SIMD', simdDir], ['no SIMD', plainDir]].filter(([, dir]) => dir && existsSync(`${dir}/tarnis.wasm`));
const browser = await launch();
try {
  for (const size of SIZES) {
    const native1 = await best(() => captureMainFps([`${nativeDir}/tarnis-capture`], ['--size', size, '--threads', '1']));
    const nativeAll = await best(() => captureMainFps([`${nativeDir}/tarnis-capture`], ['--size', size]));
    report({ size, what: 'native, 1 thread', fps: native1, base: native1 });
    report({ size, what: 'native, every core', fps: nativeAll, base: native1 });
    for (const [name, dir] of builds) {
      const nodeFps = await best(() =>
        captureMainFps(['node', '--no-experimental-fetch', `${dir}/tarnis-capture.js`], ['--size', size, '--round', 'nearest']));
      report({ size, what: `node, ${name}`, fps: nodeFps, base: native1 });
      const server = await serve(dir);
      try {
        report({ size, what: `chromium, ${name}`, fps: await best(() => pageMainFps(browser, server.url, size)), base: native1 });
      } finally {
        await server.close();
      }
    }
  }
} finally {
  await browser.close();
}

console.log(`main phase, show time 8 to ${END_S} s`);
for (const r of rows) {
  console.log(`${r.size}  ${r.what.padEnd(20)} ${r.fps.toFixed(1).padStart(7)} frames/s  ${(100 * r.fps / r.base).toFixed(0).padStart(4)} % of native on 1 thread`);
}
const page800 = rows.find((r) => r.size === '800x600' && r.what === 'chromium, SIMD');
const ratio = page800.fps / page800.base;
console.log(`floor: the page at 800x600 at ${(100 * FLOOR).toFixed(0)} % of native on 1 thread: ${(100 * ratio).toFixed(0)} %, ${ratio >= FLOOR ? 'met' : 'MISSED'}`);
process.exit(ratio >= FLOOR ? 0 : 1);
