// The frame without the shell (a plain browser), and the page policy as the app
// sends it: only the sounds folder can be fetched.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

test('without the bridge the page still renders, with inert buttons and no script error', async () => {
  const app = await kit.open({ bridge: false });
  await app.tick(9000);
  const got = await app.page.evaluate(() => ({
    bridge: typeof window.__ZELK__,
    tabs: Array.from(document.querySelectorAll('#tabs .tab, #side-bottom .tab')).map((t) => t.textContent.trim()),
    version: document.getElementById('zelk-version').textContent.trim(),
    welcome: document.querySelector('#main .kicker') && document.querySelector('#main .kicker').textContent,
  }));
  assert.deepEqual(got, { bridge: 'undefined', tabs: ['Accueil', 'Bibliothèque', 'Succès', 'Paramètres'], version: 'Zelk', welcome: 'Bienvenue' });
  for (const id of ['tb-min', 'tb-max', 'tb-close']) await app.page.click('#' + id);
  // Every tab has its real screen, which shows the missing bridge as any failure.
  const heads = [];
  for (const tab of ['#tabs .tab:nth-child(2)', '#tabs .tab:nth-child(3)', '#side-bottom .tab']) {
    await app.page.click(tab);
    await app.tick(0);
    heads.push(await app.text('#main h1'));
  }
  assert.deepEqual(heads, ['Bibliothèque', 'Succès', 'Paramètres']);
  assert.doesNotMatch(await app.text('#main'), /bientôt/);
  assert.deepEqual(app.errors.filter((e) => e.startsWith('page error')), []);
  await app.close();
});

test('the frame holds the title bar, the side panel, the main area and the message line', async () => {
  const app = await kit.open();
  const got = await app.page.evaluate(() => ({
    lang: document.documentElement.lang, title: document.title,
    order: Array.from(document.body.children).filter((e) => e.tagName !== 'SCRIPT').map((e) => e.id || e.className),
    buttons: Array.from(document.querySelectorAll('.tb-buttons .tb-btn')).map((b) => [b.id, b.getAttribute('aria-label')]),
    side: [document.getElementById('side').getAttribute('aria-label'), document.getElementById('logo-btn').getAttribute('aria-expanded'),
      document.getElementById('logo-btn').getAttribute('aria-controls')],
    sheets: Array.from(document.querySelectorAll('link[rel=stylesheet]')).map((l) => l.getAttribute('href')),
    scripts: Array.from(document.querySelectorAll('script')).map((s) => s.getAttribute('src')),
  }));
  assert.deepEqual(got, {
    lang: 'fr', title: 'Zelk',
    order: ['titlebar', 'app', 'toast'],
    buttons: [['tb-min', 'Réduire'], ['tb-max', 'Agrandir'], ['tb-close', 'Fermer']],
    side: ['Sections', 'true', 'side-fold'],
    sheets: ['themes/zelk/theme.css', 'style.css'],
    scripts: ['theme.js', 'locales.js', 'i18n.js', 'icons.js', 'sounds.js', 'side.js', 'app.js'],
  });
  await app.close();
});

test('the policy lets the page fetch its sounds and nothing else', async () => {
  const app = await kit.open();
  const got = await app.page.evaluate(async () => {
    const tryFetch = (u) => fetch(u).then((r) => (r.ok ? 'ok' : 'status ' + r.status), () => 'refused');
    return {
      sound: await tryFetch('sounds/click.mp3'),
      script: await tryFetch('app.js'),
      page: await tryFetch('index.html'),
      climbed: await tryFetch('sounds/../logo.svg'),
    };
  });
  assert.deepEqual(got, { sound: 'ok', script: 'refused', page: 'refused', climbed: 'refused' });
  await app.close();
});
