// The page kit: Debian's Chromium through playwright-core, the page served by
// the kit's own server under the app's policy, the fake bridge and the page clock.
import { chromium } from 'playwright-core';
import { accessSync, constants, readFileSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageInit } from './fake-bridge.js';
import { startServer } from './server.js';

const here = dirname(fileURLToPath(import.meta.url));
export const FIXTURES = join(here, '..', 'fixtures');

export function fixture(name) {
  return JSON.parse(readFileSync(join(FIXTURES, name), 'utf8'));
}

// A user's browser may live elsewhere than Debian's: a setting first, then PATH.
export function chromiumPath() {
  if (process.env.ZELK_CHROMIUM) return process.env.ZELK_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      try { accessSync(p, constants.X_OK); return p; } catch { /* next */ }
    }
  }
  throw new Error('no chromium found: install it (scripts/install-deps) or set ZELK_CHROMIUM');
}

// The flags keep the browser off the network it would otherwise try at start.
export const CHROMIUM_FLAGS = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: CHROMIUM_FLAGS });
}

// What the app's commands answer by default: a quiet start with an empty library.
export function defaultReplies() {
  return {
    zelk_version: '0.19.14',
    launcher_settings: fixture('launcher.json'),
    library: [],
    library_state: { library: null, playtime: null },
    account_state: { open: true, signed_in: false },
    update_check: { current: '0.19.14', newer: null },
    ui_languages: ['fr-FR'],
    themes: [{ id: 'zelk' }],
    theme_css: null,
    achievements: [],
  };
}

// Starts the kit's server and browser once for a test file.
// `server`: options of startServer (dynamic routes).
export async function startKit(server_options = {}) {
  const server = await startServer(server_options);
  const browser = await launchBrowser();
  return {
    server,
    browser,
    open: (options) => openApp(browser, server, options),
    close: async () => { await browser.close(); await server.close(); },
  };
}

// Opens a page of the app in a fresh browser context.
//  replies: merged over defaultReplies(); {"$error": text} fails a command,
//           {"$hold": true} keeps it waiting until app.release/app.fail
//  languages: the browser's own languages (navigator.languages)
//  time: the page clock's start (ms since 1970); the clock is paused there and
//        moves only through app.tick
//  bridge: false opens the page as a plain browser would, without the shell
//  clock: false leaves the page's clock real; init: one more script run first
export async function openApp(browser, server, {
  path = '/index.html', replies = {}, languages = ['fr-FR'], time = NOW * 1000,
  bridge = true, viewport = { width: 1280, height: 820 }, waitUntil = 'load', storage = null, noSessionStorage = false,
  clock = true, init = null,
} = {}) {
  const context = await browser.newContext({ locale: languages[0] || 'en-US', timezoneId: 'UTC', viewport });
  if (languages.length > 1) {
    await context.setExtraHTTPHeaders({ 'Accept-Language': languages.join(',') });
    await context.addInitScript((langs) => {
      Object.defineProperty(Navigator.prototype, 'languages', { get: () => langs.slice(), configurable: true });
    }, languages);
  }
  const page = await context.newPage();
  const calls = [];
  const errors = [];
  const loads = [];
  await page.exposeBinding('__zelkRecord', (_source, entry) => { calls.push(entry); });
  page.on('pageerror', (e) => errors.push('page error: ' + e.message));
  page.on('console', (m) => {
    // A failed load is told below with its address.
    if (/^Failed to load resource/.test(m.text())) return;
    if (m.type() === 'error' || /Content Security Policy|Refused to/.test(m.text())) errors.push('console: ' + m.text());
  });
  page.on('response', (r) => {
    // The browser asks for a favicon on its own; the page never does.
    if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') errors.push(`failed load: ${r.status()} ${r.url()}`);
  });
  // Every navigation of the page, reloads included (a reload may come before
  // the first load event).
  page.on('framenavigated', (f) => { if (f === page.mainFrame()) loads.push(f.url()); });
  if (storage) await context.addInitScript((s) => { for (const [k, v] of Object.entries(s)) sessionStorage.setItem(k, v); }, storage);
  if (noSessionStorage) {
    await context.addInitScript(() => {
      Object.defineProperty(window, 'sessionStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
    });
  }
  // Installed a little before `time`, so the pause lands ahead of the running
  // clock however long the installation took. Off for timings in real time.
  if (clock) {
    await page.clock.install({ time: time - 10000 });
    await page.clock.pauseAt(time);
  }
  if (init) await page.addInitScript(init);
  await page.addInitScript(pageInit, { bridge, replies: { ...defaultReplies(), ...replies } });
  await page.goto(server.url(path), { waitUntil });
  await settle(page);

  const app = {
    page, context, calls, errors, loads,
    // The page's own view of the calls (since its last load).
    pageCalls: () => page.evaluate(() => window.__fake.calls),
    violations: () => page.evaluate(() => window.__fake.violations),
    sounds: () => page.evaluate(() => window.__fake.sounds.map((s) => s.name)),
    clearSounds: () => page.evaluate(() => { window.__fake.sounds.length = 0; }),
    setReply: (cmd, value) => page.evaluate(([c, v]) => { window.__fake.replies[c] = v; }, [cmd, value]),
    release: async (cmd, value) => { const n = await page.evaluate(([c, v]) => window.__fake.release(c, v), [cmd, value]); await settle(page); return n; },
    fail: async (cmd, text) => { const n = await page.evaluate(([c, t]) => window.__fake.fail(c, t), [cmd, text]); await settle(page); return n; },
    emit: async (name, payload) => { const n = await page.evaluate(([e, p]) => window.__fake.emit(e, p), [name, payload]); await settle(page); return n; },
    tick: async (ms) => { await page.clock.runFor(ms); await settle(page); },
    text: (selector) => page.locator(selector).first().innerText(),
    // No script error, console error or policy violation so far.
    clean: async () => {
      const v = await page.evaluate(() => window.__fake.violations).catch(() => []);
      return [...errors, ...v.map((x) => 'policy violation: ' + x)];
    },
    close: () => context.close(),
  };
  return app;
}

// Lets the page finish what its replies started: a few rounds of tasks.
export async function settle(page) {
  for (let i = 0; i < 3; i++) {
    try {
      await page.evaluate(() => new Promise((resolve) => {
        // A message round-trip is a task the fake clock does not hold back.
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve();
        ch.port2.postMessage(0);
      }));
    } catch {
      // The page went away meanwhile (a reload): the next round waits on the new one.
      await page.waitForLoadState('load').catch(() => {});
    }
  }
}

// Polls `fn` in the page until it gives a true value.
export async function waitFor(page, fn, arg, limit = 5000) {
  const end = Date.now() + limit;
  for (;;) {
    const v = await page.evaluate(fn, arg).catch(() => false);
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + String(fn));
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The page clock's "now" in Unix seconds, for library times relative to it.
export const NOW = Date.UTC(2026, 4, 12, 10, 0, 0) / 1000;

// The two-game library of the fixtures with `last` times given as seconds
// before NOW (`ago`, 0 for never started) and any other field changed.
export function library(changes = [{}, {}]) {
  return fixture('library-two.json').map((g, i) => {
    const c = { ...(changes[i] || {}) };
    if (Object.hasOwn(c, 'ago')) { c.last = c.ago === 0 ? 0 : NOW - c.ago; delete c.ago; }
    return { ...g, ...c };
  }).slice(0, changes.length);
}

// A long shelf of plain games, "Game 0" onwards, never started; `covered` gives
// each its own cover address, and any other field is set on every game.
export function manyGames(count, { covered = false, ...fields } = {}) {
  return Array.from({ length: count }, (_, i) => ({
    id: `g-${i}`, name: `Game ${i}`, last: 0, cover_url: covered ? `/covers/g-${i}.png?v=1` : null,
    found: true, achievements: null, seconds: 0, ...fields,
  }));
}
