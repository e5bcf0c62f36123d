// The main page's start: the order of its calls, the version line, the first
// render when the library answers, the update check after 8 s, the events and
// the title bar.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { library, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const names = (calls) => calls.map((c) => (c.cmd === 'listen' ? 'listen ' + c.args.event : c.cmd));
const tabLabels = (app) => app.page.$$eval('#tabs .tab, #side-bottom .tab', (b) => b.map((x) => x.textContent.trim()));

test('the page starts without a script error or a policy violation', async () => {
  const app = await kit.open({ replies: { library: library() } });
  await app.tick(9000);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('theme and language are asked first, then the app steps in order', async () => {
  const app = await kit.open();
  const got = names(app.calls);
  const appSteps = ['listen zelk-achievements', 'listen zelk-account', 'account_state', 'zelk_version',
    'launcher_settings', 'library'];
  assert.deepEqual(got.filter((n) => appSteps.includes(n)), appSteps);
  const first = got.indexOf('listen zelk-achievements');
  assert.ok(got.indexOf('theme_css') >= 0 && got.indexOf('theme_css') < first, got.join(', '));
  assert.ok(got.indexOf('ui_languages') >= 0 && got.indexOf('ui_languages') < first, got.join(', '));
  assert.ok(!got.includes('update_check'), 'the update check waits 8 s');
  await app.close();
});

test('the main area stays empty until the library answers, whatever answers first', async () => {
  const app = await kit.open({ replies: { library: { $hold: true }, zelk_version: { $hold: true } } });
  assert.equal(await app.page.$eval('#main', (m) => m.children.length), 0);
  assert.deepEqual(await tabLabels(app), ['Accueil', 'Bibliothèque', 'Succès', 'Profil', 'Paramètres'],
    'the account state came first: the tab bar shows Profil');
  assert.equal((await app.text('#zelk-version')).trim(), 'Zelk');
  await app.release('library', library());
  assert.equal(await app.text('#main h1'), 'Half-Life 2');
  await app.release('zelk_version', '0.19.14');
  assert.equal((await app.text('#zelk-version')).trim(), 'Zelk 0.19.14');
  await app.close();
});

test('the version line reads "Zelk" when the version fails or is empty', async () => {
  for (const reply of [{ $error: 'boom' }, '']) {
    const app = await kit.open({ replies: { zelk_version: reply } });
    assert.equal((await app.text('#zelk-version')).trim(), 'Zelk');
    await app.close();
  }
});

test('the update check runs once at 8 s and tells of a newer version', async () => {
  const app = await kit.open({ replies: { update_check: { current: '0.19.14', newer: { version: '0.20.1', size: 9, notes: {} } } } });
  await app.tick(7999);
  assert.ok(!names(app.calls).includes('update_check'));
  await app.tick(1);
  assert.equal(names(app.calls).filter((n) => n === 'update_check').length, 1);
  assert.equal(await app.text('#toast'), 'Zelk 0.20.1 est disponible : Paramètres > Mise à jour de Zelk.');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show');
  await app.tick(60000);
  assert.equal(names(app.calls).filter((n) => n === 'update_check').length, 1);
  await app.close();
});

test('no toast when no newer version is offered or the check fails', async () => {
  for (const reply of [{ current: '0.19.14', newer: null }, { $error: 'serveur de mises à jour injoignable : x' }]) {
    const app = await kit.open({ replies: { update_check: reply } });
    await app.tick(8000);
    assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
    assert.deepEqual(app.errors.filter((e) => e.startsWith('page error')), []);
    await app.close();
  }
});

test('a failing account state leaves no Profile tab and the other tabs work', async () => {
  const app = await kit.open({ replies: { account_state: { $error: 'x' } } });
  assert.deepEqual(await tabLabels(app), ['Accueil', 'Bibliothèque', 'Succès', 'Paramètres']);
  await app.page.click('#tabs .tab:nth-child(2)');
  assert.equal(await app.page.$eval('#tabs .tab.on', (b) => b.textContent.trim()), 'Bibliothèque');
  assert.equal(await app.text('#main h1'), 'Bibliothèque');
  await app.close();
});

test('clicking the current tab does not render again', async () => {
  const app = await kit.open({ replies: { library: library() } });
  await app.page.evaluate(() => { window.__first = document.querySelector('#main').firstElementChild; });
  await app.page.click('#tabs .tab.on');
  assert.ok(await app.page.evaluate(() => document.querySelector('#main').firstElementChild === window.__first));
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.page.click('#tabs .tab:nth-child(1)');
  assert.ok(await app.page.evaluate(() => document.querySelector('#main').firstElementChild !== window.__first));
  await app.close();
});

test('zelk-account: a greater count shows a toast and the badge, a lower one only the badge, 0 none', async () => {
  const app = await kit.open({ replies: { account_state: { open: true, signed_in: true } } });
  const badge = () => app.page.$$eval('#tabs .badge', (b) => b.map((x) => x.textContent));
  await app.emit('zelk-account', 2);
  assert.deepEqual(await badge(), ['2']);
  assert.equal(await app.text('#toast'), 'Tu as reçu une demande d’ami.');
  await app.tick(3500);
  await app.emit('zelk-account', 1);
  assert.deepEqual(await badge(), ['1']);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  await app.emit('zelk-account', 0);
  assert.deepEqual(await badge(), []);
  await app.close();
});

test('zelk-achievements reloads the library; home and the library tab are built again', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]) } });
  await app.page.evaluate(() => { window.__first = document.querySelector('#main').firstElementChild; });
  await app.setReply('library', library([{ ago: 60, name: 'Renamed' }]));
  const before = names(app.calls).filter((n) => n === 'library').length;
  await app.emit('zelk-achievements', null);
  assert.equal(names(app.calls).filter((n) => n === 'library').length, before + 1);
  assert.ok(await app.page.evaluate(() => document.querySelector('#main').firstElementChild !== window.__first));
  assert.equal(await app.text('#main .hero h1'), 'Renamed');
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.library[0].name; }), 'Renamed');
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.page.evaluate(() => { window.__lib = document.querySelector('#main').firstElementChild; });
  await app.emit('zelk-achievements', null);
  assert.ok(await app.page.evaluate(() => document.querySelector('#main').firstElementChild !== window.__lib));
  await app.close();
});

test('the title bar buttons drive the window; only the bar, the name and the logo drag', async () => {
  const app = await kit.open();
  for (const id of ['tb-min', 'tb-max', 'tb-close']) await app.page.click('#' + id);
  await app.tick(0);
  assert.deepEqual(names(app.calls).filter((n) => n.startsWith('shell:')),
    ['shell:window.minimize', 'shell:window.toggle_maximize', 'shell:window.close']);
  const marked = await app.page.$$eval('[data-zelk-drag-region]', (l) => l.map((e) => e.className || e.tagName));
  assert.deepEqual(marked, ['titlebar', 'tb-name', 'IMG']);
  await app.close();
});

test('the launcher settings reach the sound player', async () => {
  const app = await kit.open({ replies: { launcher_settings: { $hold: true } } });
  await app.page.evaluate(() => {
    window.__set = [];
    const original = zelkSound.set;
    Object.defineProperty(window, 'zelkSound', { value: { play: zelkSound.play, set: (s) => { window.__set.push(s); original(s); } } });
  });
  await app.release('launcher_settings', { intro: true, sounds: false, notice_place: 'right', notice_size: 'medium', hover: false, discord: false, discord_app: '', theme: 'zelk' });
  const got = await app.page.evaluate(() => window.__set.map((s) => [s.sounds, s.hover]));
  assert.deepEqual(got, [[false, false]]);
  await app.close();
});
