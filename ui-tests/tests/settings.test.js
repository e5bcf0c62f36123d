// The settings screen against the fake bridge: its rows from the stored record,
// saves that reach the native side one after the other with the whole record,
// the Discord ID rule and status refreshes, the theme list and its applier, and
// commands that fail or are not there yet.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const cmds = (app, name) => app.calls.filter((c) => c.cmd === name).map((c) => c.args);
const saved = (app) => cmds(app, 'set_launcher_settings').map((a) => a.settings);

async function openSettings(replies = {}, options = {}) {
  const app = await kit.open({ replies: { launcher_settings: fixture('settings-defaults.json'), ...replies }, ...options });
  await app.page.click('#side-bottom .tab');
  await app.tick(0);
  return app;
}

const rows = (app) => app.page.$$eval('#main .row', (list) => list.map((r) => {
  const sw = r.querySelector('.switch');
  const sel = r.querySelector('select');
  return [r.querySelector('.lbl').textContent,
    sw ? sw.getAttribute('aria-checked') : sel ? sel.options[sel.selectedIndex].textContent : r.querySelector('input') ? 'field' : 'button'];
}));

test('with nothing stored the screen shows the defaults, each row in its place', async () => {
  const app = await openSettings();
  assert.equal(await app.text('#main h1'), 'Paramètres');
  const heads = await app.page.$$eval('#main h2', (l) => l.map((h) => h.textContent));
  assert.deepEqual(heads, ['Démarrage', 'Sons', 'Notification de succès', 'Discord', 'Mise à jour de Zelk', 'Thème']);
  assert.deepEqual(await rows(app), [
    ['Animation au démarrage', 'true'], ['Sons de Zelk', 'true'], ['Son au survol', 'true'],
    ['Emplacement', 'À droite au milieu'], ['Taille', 'Moyenne'], ['Essayer', 'button'],
    ['Statut Discord (Rich Presence)', 'false'], ['ID de l’application Discord', 'field'],
    ['Mettre à jour Zelk0.19.14 installée', 'button'], ['Thème', 'Zelk'], ['Tes thèmes', 'button'],
  ]);
  const places = await app.page.$$eval('#main select[aria-label="Emplacement"] option', (l) => l.map((o) => o.value));
  assert.deepEqual(places, ['top-left', 'top', 'top-right', 'left', 'right', 'bottom-left', 'bottom', 'bottom-right']);
  assert.equal(await app.page.$eval('#main .list', (l) => l.hidden), true, 'the ID row is hidden while Discord is off');
  assert.equal(await app.page.$eval('#main .row .switch', (b) => b.getAttribute('data-sound')), 'toggle');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

// A native side that answers saves in the reverse order of their arrival, as
// parallel work may: the record it keeps is the one that lands last.
const slowSaves = () => {
  const define = Object.defineProperty;
  Object.defineProperty = function (o, k, d) {
    if (o === window && k === '__ZELK__' && d && d.value) {
      const inner = d.value.core.invoke;
      let n = 0;
      window.__sent = [];
      window.__outstanding = 0;
      window.__most = 0;
      const invoke = (cmd, args) => {
        if (cmd !== 'set_launcher_settings') return inner(cmd, args);
        window.__sent.push(args.settings);
        window.__outstanding++;
        window.__most = Math.max(window.__most, window.__outstanding);
        const delay = 900 - 200 * (n++ % 4);
        return new Promise((resolve) => setTimeout(() => {
          window.__stored = args.settings;
          window.__outstanding--;
          resolve(inner(cmd, args));
        }, delay));
      };
      d = { ...d, value: Object.freeze({ ...d.value, core: Object.freeze({ invoke }) }) };
    }
    return define.call(this, o, k, d);
  };
};

test('quick changes reach the native side one at a time, in order, each with the whole record', async () => {
  const app = await openSettings({ set_launcher_settings: null }, { init: slowSaves });
  await app.page.click('#main .row:nth-of-type(1) .switch');
  await app.page.locator('#main .switch').nth(1).click();
  await app.page.selectOption('#main select[aria-label="Emplacement"]', 'top-left');
  await app.page.locator('#main .switch').nth(3).click();
  await app.page.fill('#main input.text-in', '12ab34');
  await app.page.locator('#main input.text-in').blur();
  await app.tick(0);
  assert.equal(await app.page.$eval('#main input.text-in', (i) => i.value), '1234');
  await app.tick(5000);
  const got = await app.page.evaluate(() => ({ sent: window.__sent, stored: window.__stored, most: window.__most }));
  const base = fixture('settings-defaults.json');
  const step1 = { ...base, intro: false };
  const step2 = { ...step1, sounds: false };
  const step3 = { ...step2, notice_place: 'top-left' };
  const step4 = { ...step3, discord: true };
  const step5 = { ...step4, discord_app: '1234' };
  assert.deepEqual(got.sent, [step1, step2, step3, step4, step5]);
  assert.deepEqual(got.stored, step5, 'the newest record is the one kept');
  assert.equal(got.most, 1, 'never two saves on their way at once');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a failed save shows its toast, the screen keeps the change and the next save still goes', async () => {
  const app = await openSettings({ set_launcher_settings: { $hold: true } });
  await app.page.locator('#main .switch').nth(0).click();
  await app.tick(0);
  await app.setReply('set_launcher_settings', null);
  assert.equal(await app.fail('set_launcher_settings', 'écriture impossible : disque plein'), 1);
  assert.equal(await app.text('#toast'), 'écriture impossible : disque plein');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.equal(await app.page.locator('#main .switch').nth(0).getAttribute('aria-checked'), 'false');
  await app.page.selectOption('#main select[aria-label="Taille"]', 'large');
  await app.tick(0);
  assert.deepEqual(saved(app).map((s) => [s.intro, s.notice_size]), [[false, 'medium'], [false, 'large']]);
  await app.close();
});

test('a change while an earlier screen’s save is on its way is read after that save', async () => {
  const app = await openSettings({ set_launcher_settings: { $hold: true } });
  await app.page.locator('#main .switch').nth(0).click();
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.page.click('#side-bottom .tab');
  await app.tick(0);
  assert.equal(cmds(app, 'launcher_settings').length, 2, 'the start-up read and the first screen');
  assert.equal(await app.page.$$eval('#main .row', (l) => l.length), 0, 'the screen waits for the save');
  await app.setReply('launcher_settings', { ...fixture('settings-defaults.json'), intro: false });
  await app.release('set_launcher_settings', null);
  await app.tick(0);
  assert.equal(cmds(app, 'launcher_settings').length, 3);
  assert.equal(await app.page.locator('#main .switch').nth(0).getAttribute('aria-checked'), 'false');
  await app.close();
});

test('the Discord switch hides and shows the ID row with its value, and each change saves', async () => {
  const app = await openSettings({ launcher_settings: { ...fixture('settings-defaults.json'), discord: true, discord_app: '987' }, set_launcher_settings: null });
  const list = () => app.page.$eval('#main .list', (l) => l.hidden);
  assert.equal(await list(), false);
  assert.equal(await app.page.$eval('#main input.text-in', (i) => i.value), '987');
  const sw = app.page.locator('#main .switch').nth(3);
  await sw.click();
  assert.equal(await list(), true);
  await sw.click();
  assert.equal(await list(), false);
  assert.equal(await app.page.$eval('#main input.text-in', (i) => i.value), '987');
  await app.tick(0);
  assert.deepEqual(saved(app).map((s) => [s.discord, s.discord_app]), [[false, '987'], [true, '987']]);
  const field = await app.page.$eval('#main input.text-in', (i) => [i.inputMode, i.maxLength, i.placeholder, i.getAttribute('aria-label')]);
  assert.deepEqual(field, ['numeric', 24, 'ex. 1234567890123456789', 'ID de l’application Discord']);
  await app.close();
});

test('the Discord status is read at build and 6 s and 12 s after a change, and nothing else polls', async () => {
  const app = await openSettings({ discord_state: 'no_discord', set_launcher_settings: null });
  const reads = () => cmds(app, 'discord_state').length;
  const pill = () => app.page.$eval('#discord-now', (n) => [n.children.length, n.firstElementChild.className, n.textContent]);
  assert.equal(reads(), 1);
  assert.deepEqual(await pill(), [1, 'pill ko', 'Discord n’est pas ouvert sur ce PC : Zelk réessaie toutes les 15 secondes.']);
  await app.tick(20000);
  assert.equal(reads(), 1, 'no polling without a change');
  await app.setReply('discord_state', 'showing');
  await app.page.locator('#main .switch').nth(3).click();
  await app.tick(5900);
  assert.equal(reads(), 1);
  await app.tick(200);
  assert.equal(reads(), 2);
  assert.deepEqual(await pill(), [1, 'pill ok', 'Connecté : ton jeu est affiché sur ton profil Discord.']);
  await app.setReply('discord_state', 'lost_in_space');
  await app.tick(6000);
  assert.equal(reads(), 3);
  assert.deepEqual(await pill(), [1, 'pill', 'lost_in_space'], 'an unknown status is shown as it comes, in a neutral pill');
  await app.tick(30000);
  assert.equal(reads(), 3);
  // A screen that has been left reads nothing more.
  await app.page.locator('#main .switch').nth(3).click();
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.tick(13000);
  assert.equal(reads(), 3);
  await app.close();
});

test('a failing or missing Discord status shows "Désactivé."', async () => {
  for (const reply of [{ $error: 'commande indisponible : discord_state' }, 'off']) {
    const app = await openSettings({ discord_state: reply });
    assert.deepEqual(await app.page.$eval('#discord-now', (n) => [n.firstElementChild.className, n.textContent]), ['pill', 'Désactivé.']);
    assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
    await app.close();
  }
});

test('the test button sends test_notice without a click sound; a failure is an error toast', async () => {
  const app = await openSettings({ test_notice: { $error: 'commande indisponible : test_notice' } });
  const b = app.page.locator('#main button', { hasText: 'Tester la notification' });
  assert.equal(await b.getAttribute('data-sound'), '');
  assert.equal(await b.locator('svg').getAttribute('width'), '16');
  await b.click();
  await app.tick(0);
  assert.equal(cmds(app, 'test_notice').length, 1);
  assert.equal(await app.text('#toast'), 'commande indisponible : test_notice');
  await app.close();
});

test('launcher_settings failing leaves the heading and the lead, with its text in an error toast', async () => {
  const app = await openSettings({ launcher_settings: { $error: 'LOCALAPPDATA is not set' } });
  assert.deepEqual(await app.page.$$eval('#main > *', (l) => l.map((e) => e.tagName)), ['H1', 'P']);
  assert.equal(await app.text('#toast'), 'LOCALAPPDATA is not set');
  await app.close();
});

const themeOptions = (app) => app.page.$$eval('#main select[aria-label="Thème"] option', (l) => l.map((o) => [o.value, o.textContent, o.selected]));

test('the theme list holds the stored theme, last, even when its folder is gone or the listing fails', async () => {
  let app = await openSettings({ launcher_settings: { ...fixture('settings-defaults.json'), theme: 'parti' }, themes: [{ id: 'zelk' }, { id: 'neon' }] });
  assert.deepEqual(await themeOptions(app), [['zelk', 'Zelk', false], ['neon', 'neon', false], ['parti', 'parti', true]]);
  await app.close();
  app = await openSettings({ launcher_settings: { ...fixture('settings-defaults.json'), theme: 'neon' }, themes: { $error: 'commande indisponible : themes' } });
  assert.deepEqual(await themeOptions(app), [['neon', 'neon', true]]);
  assert.equal(await app.text('#toast'), 'commande indisponible : themes');
  await app.close();
});

test('a theme choice is saved, then applied: its sheet fills #theme-extra; a refused theme is an error toast', async () => {
  const app = await openSettings({
    themes: [{ id: 'zelk' }, { id: 'neon' }, { id: 'dur' }, { id: 'flou' }],
    set_launcher_settings: { $hold: true },
    theme_css: null,
  });
  const sheets = () => cmds(app, 'theme_css').length;
  const before = sheets();
  await app.setReply('theme_css', { href: null, css: ':root { --bg: #102030; }', ignored: 0, error: null });
  await app.page.selectOption('#main select[aria-label="Thème"]', 'neon');
  await app.tick(0);
  assert.equal(sheets(), before, 'the sheet waits for its save');
  assert.equal(await app.release('set_launcher_settings', null), 1);
  await app.tick(0);
  assert.equal(sheets(), before + 1);
  assert.equal(saved(app)[0].theme, 'neon');
  assert.equal(await app.page.$eval('#theme-extra', (s) => s.textContent), ':root { --bg: #102030; }');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');

  await app.setReply('set_launcher_settings', null);
  await app.setReply('theme_css', { href: null, css: null, ignored: 0, error: 'Ce thème n’est pas appliqué : son texte serait illisible sur le fond.' });
  await app.page.selectOption('#main select[aria-label="Thème"]', 'dur');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Ce thème n’est pas appliqué : son texte serait illisible sur le fond.');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.equal(await app.page.$('#theme-extra'), null);

  await app.setReply('theme_css', { href: null, css: 'a { color: red; }', ignored: 3, error: null });
  await app.page.selectOption('#main select[aria-label="Thème"]', 'flou');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Lignes de ce thème non reconnues, donc ignorées : 3');
  assert.deepEqual(saved(app).map((s) => s.theme), ['neon', 'dur', 'flou']);
  await app.close();
});

test('a theme whose save fails is not applied, and a failing sheet command shows nothing', async () => {
  const app = await openSettings({ themes: [{ id: 'zelk' }, { id: 'neon' }], set_launcher_settings: { $error: 'écriture impossible' } });
  const before = cmds(app, 'theme_css').length;
  await app.page.selectOption('#main select[aria-label="Thème"]', 'neon');
  await app.tick(0);
  assert.equal(cmds(app, 'theme_css').length, before);
  assert.equal(await app.text('#toast'), 'écriture impossible');
  await app.setReply('set_launcher_settings', null);
  await app.setReply('theme_css', { $error: 'commande indisponible : theme_css' });
  await app.page.evaluate(() => { document.getElementById('toast').className = ''; });
  await app.page.selectOption('#main select[aria-label="Thème"]', 'zelk');
  await app.tick(0);
  assert.equal(cmds(app, 'theme_css').length, before + 1);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  await app.close();
});

test('"Ouvrir le dossier" opens the themes folder and adds the themes found there', async () => {
  const app = await openSettings({ themes: [{ id: 'zelk' }], open: null });
  await app.setReply('themes', [{ id: 'zelk' }, { id: 'mon-theme' }, { id: '<b>x</b>' }]);
  await app.page.click('#main button:has-text("Ouvrir le dossier")');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'open'), [{ target: 'themes' }]);
  assert.deepEqual(await themeOptions(app), [['zelk', 'Zelk', true], ['mon-theme', 'mon-theme', false], ['<b>x</b>', '<b>x</b>', false]]);
  await app.close();
});

test('a missing open command is an error toast and the list stays as it was', async () => {
  const app = await openSettings({ themes: [{ id: 'zelk' }] });
  await app.page.click('#main button:has-text("Ouvrir le dossier")');
  await app.tick(0);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.match(await app.text('#toast'), /open/);
  assert.deepEqual(await themeOptions(app), [['zelk', 'Zelk', true]]);
  assert.equal(cmds(app, 'themes').length, 1);
  await app.close();
});

test('leaving the screen while it waits for the settings draws nothing on the other tab', async () => {
  const app = await openSettings({ launcher_settings: { $hold: true, value: fixture('settings-defaults.json') } });
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.release('launcher_settings');
  await app.tick(0);
  assert.equal(await app.page.$$eval('#main .row', (l) => l.length), 0);
  assert.equal(await app.page.$eval('#tabs .tab.on', (b) => b.textContent.trim()), 'Accueil');
  await app.close();
});
