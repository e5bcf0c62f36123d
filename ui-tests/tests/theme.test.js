// The built-in theme and the laying of a user theme over it (theme.js): what the
// page shows for each reply of theme_css, at load and at each window focus.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openApp, settle } from '../lib/kit.js';
import { startServer, UI_ROOT } from '../lib/server.js';

let server;
let browser;
before(async () => {
  server = await startServer({
    overrides: { '/user-theme.css': { body: ':root{--bg:#203040;--ink:#FAFAFA}', type: 'text/css' } },
  });
  browser = await launchBrowser();
});
after(async () => { await browser.close(); await server.close(); });

const open = (options) => openApp(browser, server, options);

// What the document shows of the theme: the added sheet and a few colours it drives.
const look = (app) => app.page.evaluate(() => {
  const extra = document.querySelectorAll('#theme-extra');
  const node = extra[0];
  return {
    count: extra.length,
    tag: node ? node.tagName.toLowerCase() : null,
    last: node ? node === document.head.lastElementChild : null,
    text: node && node.tagName === 'STYLE' ? node.textContent : null,
    href: node && node.tagName === 'LINK' ? node.getAttribute('href') : null,
    bg: getComputedStyle(document.body).backgroundColor,
  };
});
const focus = async (app) => {
  await app.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(app.page);
};
const themeCalls = async (app) => (await app.pageCalls()).filter((c) => c.cmd === 'theme_css');
const BUILT_IN_BG = 'rgb(14, 16, 20)';

test('the built-in sheet declares the 83 theme properties once each and gives the page its font and colours', async () => {
  const sheet = readFileSync(join(UI_ROOT, 'themes/zelk/theme.css'), 'utf8');
  const names = [...sheet.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]);
  assert.equal(names.length, 83);
  assert.equal(new Set(names).size, 83);
  assert.equal(names[0], '--font');
  assert.equal(names[82], '--lava-spark');

  const app = await open();
  const got = await app.page.evaluate(async (list) => {
    await document.fonts.ready;
    const root = getComputedStyle(document.documentElement);
    const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Satoshi');
    return {
      empty: list.filter((n) => root.getPropertyValue(n).trim() === ''),
      body: [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color],
      font: getComputedStyle(document.body).fontFamily,
      faces: faces.map((f) => [f.status, f.weight]),
      heavy: document.fonts.check('800 20px Satoshi'),
    };
  }, names);
  assert.deepEqual(got.empty, []);
  assert.deepEqual(got.body, [BUILT_IN_BG, 'rgb(247, 244, 235)']);
  assert.match(got.font, /^Satoshi, ?Inter, ?system-ui, ?sans-serif$/);
  // The face is loaded from its file, with the whole weight axis.
  assert.deepEqual(got.faces, [['loaded', '300 900']]);
  assert.equal(got.heavy, true);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('without the shell, or when theme_css fails or answers null, the built-in theme stays and apply() gives null', async () => {
  const cases = [
    { name: 'no shell', options: { bridge: false } },
    { name: 'command missing', options: { replies: { theme_css: { $error: 'commande indisponible : theme_css' } } } },
    { name: 'built-in chosen', options: { replies: { theme_css: null } } },
  ];
  for (const c of cases) {
    const app = await open(c.options);
    const reply = await app.page.evaluate(() => window.zelkTheme.apply());
    assert.equal(reply, null, c.name);
    const l = await look(app);
    assert.equal(l.count, 0, c.name);
    assert.equal(l.bg, BUILT_IN_BG, c.name);
    // theme.js reports nothing itself: the caller decides what to show.
    assert.equal(await app.page.evaluate(() => document.getElementById('toast').classList.contains('show')), false, c.name);
    await app.close();
  }
});

test('an inline user sheet is added last in the head, restyles the page and is fetched again at each focus', async () => {
  const first = { href: null, css: ':root{--bg:#102030}', ignored: 2, error: null };
  const app = await open({ replies: { theme_css: first } });
  let l = await look(app);
  assert.deepEqual([l.count, l.tag, l.last, l.text, l.bg], [1, 'style', true, ':root{--bg:#102030}', 'rgb(16, 32, 48)']);
  // The reply goes back to the caller whole, the count of ignored lines with it.
  assert.deepEqual(await app.page.evaluate(() => window.zelkTheme.apply()), first);

  // The user edits the theme's file in another program and comes back.
  await app.setReply('theme_css', { href: null, css: ':root{--bg:#304050}', ignored: 0, error: null });
  const before = (await themeCalls(app)).length;
  await focus(app);
  assert.equal((await themeCalls(app)).length, before + 1);
  l = await look(app);
  assert.deepEqual([l.count, l.text, l.bg], [1, ':root{--bg:#304050}', 'rgb(48, 64, 80)']);

  // A reply without css adds an empty sheet: the built-in values show.
  await app.setReply('theme_css', { href: null, css: null, ignored: 0, error: null });
  await focus(app);
  l = await look(app);
  assert.deepEqual([l.count, l.tag, l.text, l.bg], [1, 'style', '', BUILT_IN_BG]);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a linked user sheet is applied and not fetched again at focus', async () => {
  const app = await open({ replies: { theme_css: { href: '/user-theme.css', css: null, ignored: 0, error: null } } });
  await app.page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(32, 48, 64)');
  const l = await look(app);
  assert.deepEqual([l.count, l.tag, l.last, l.href], [1, 'link', true, '/user-theme.css']);
  const before = (await themeCalls(app)).length;
  await focus(app);
  assert.equal((await themeCalls(app)).length, before);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a theme that fails removes the user sheet, hands its error back and is retried at each focus until it works', async () => {
  const app = await open({ replies: { theme_css: { href: null, css: ':root{--bg:#102030}', ignored: 0, error: null } } });
  assert.equal((await look(app)).count, 1);

  const failed = { href: null, css: null, ignored: 0, error: 'Thème introuvable : ombre' };
  await app.setReply('theme_css', failed);
  assert.deepEqual(await app.page.evaluate(() => window.zelkTheme.apply()), failed);
  let l = await look(app);
  assert.deepEqual([l.count, l.bg], [0, BUILT_IN_BG]);

  const before = (await themeCalls(app)).length;
  await focus(app);
  await focus(app);
  assert.equal((await themeCalls(app)).length, before + 2);
  assert.equal((await look(app)).count, 0);

  await app.setReply('theme_css', { href: null, css: ':root{--bg:#405060}', ignored: 0, error: null });
  await focus(app);
  l = await look(app);
  assert.deepEqual([l.count, l.bg], [1, 'rgb(64, 80, 96)']);
  await app.close();
});

test('choosing the built-in theme after a user theme removes the added sheet, and focus fetches nothing', async () => {
  const app = await open({ replies: { theme_css: { href: null, css: ':root{--bg:#102030}', ignored: 0, error: null } } });
  await app.setReply('theme_css', null);
  assert.equal(await app.page.evaluate(() => window.zelkTheme.apply()), null);
  const l = await look(app);
  assert.deepEqual([l.count, l.bg], [0, BUILT_IN_BG]);
  const before = (await themeCalls(app)).length;
  await focus(app);
  await focus(app);
  assert.equal((await themeCalls(app)).length, before);
  await app.close();
});

test('overlapping calls leave one added sheet, that of the reply which arrives last', async () => {
  const app = await open({ replies: { theme_css: null } });
  // Each call waits with a sheet of its own; the second is answered first.
  await app.setReply('theme_css', '$fn:() => { window.__nth = (window.__nth || 0) + 1; '
    + 'return { $hold: true, value: { href: null, css: ":root{--bg:#" + (window.__nth === 1 ? "111111" : "222222") + "}", ignored: 0, error: null } }; }');
  const l = await app.page.evaluate(async () => {
    const one = window.zelkTheme.apply();
    const two = window.zelkTheme.apply();
    const held = window.__fake.pending.get('theme_css');
    window.__fake.pending.delete('theme_css');
    held[1].resolve(held[1].value);
    await two;
    held[0].resolve(held[0].value);
    await one;
    const extra = document.querySelectorAll('#theme-extra');
    return { count: extra.length, text: extra[0].textContent };
  });
  assert.deepEqual(l, { count: 1, text: ':root{--bg:#111111}' });
  await app.close();
});
