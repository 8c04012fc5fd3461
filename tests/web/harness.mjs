// What the browser tests and benchmarks share: a small HTTP server for a
// folder on 127.0.0.1, and Debian's Chromium started headless through
// puppeteer-core (no browser is ever downloaded).
import { createServer } from 'node:http';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves the files of `root` (GET only) on 127.0.0.1 (or `host`) at a free port.
export async function serve(root, host = '127.0.0.1') {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((done) => server.listen(0, host, done));
  // Closing also drops the connections a browser keeps open, which would
  // otherwise hold the server up.
  const close = () => new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });
  return { url: `http://${host}:${server.address().port}/`, close };
}

// Debian's Chromium: TARNIS_CHROMIUM, else the first of its names on PATH.
export function findChromium() {
  if (process.env.TARNIS_CHROMIUM) return process.env.TARNIS_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  return null;
}

// A fresh headless Chromium with its own profile. The networking flags keep
// it from reaching out (this machine's network refuses such connections);
// the sandbox is left out only when running as root, where it cannot work.
// Sound is allowed, as in a browser on a desktop, only after a click on the
// page (without the flag the rule depends on what the browser remembers).
export async function launch(extraArgs = []) {
  const executablePath = findChromium();
  if (!executablePath || !existsSync(executablePath)) throw new Error('no chromium on PATH (set TARNIS_CHROMIUM)');
  const profile = await mkdtemp(join(tmpdir(), 'tarnis-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps', '--mute-audio',
    '--autoplay-policy=document-user-activation-required',
    `--user-data-dir=${profile}`, ...extraArgs,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true, userDataDir: profile, protocolTimeout: 120000 });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    await rm(profile, { recursive: true, force: true });
  };
  return browser;
}

// Where the show is. Asked through the protocol without a user gesture:
// puppeteer's evaluate counts as a click, which would let the sound start.
export async function state(page) {
  page.cdp = page.cdp || (await page.createCDPSession());
  const { result, exceptionDetails } = await page.cdp.send('Runtime.evaluate', {
    expression: `(async () => {
      const t = await window.tarnisPage.ready;
      const audio = t.webPlatform.audioContext();
      return { phase: t._web_phase(), nowMs: t._web_now_ms(), frames: t.webPlatform.presentedFrames(),
               audio: audio ? audio.state : null, ringFirstFrame: t.webPlatform.ringFirstFrame(),
               ringFrames: t.webPlatform.ringFrames(), playedBytes: t.webPlatform.wavePosition(),
               ended: t.webPlatform.ended };
    })()`,
    awaitPromise: true, returnByValue: true, userGesture: false,
  });
  if (exceptionDetails) throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
  return result.value;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
export async function waitFor(page, predicate, what, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const s = await state(page);
    if (predicate(s)) return s;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(s)}`);
    await sleep(50);
  }
}

