// The home screen from a fake library: the last game put forward with its Play
// button, the welcome when the library is empty.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, library, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const hero = (app) => app.page.$eval('#main', (m) => {
  const h = m.querySelector('.hero.hero-game');
  const t = (s) => { const e = h && h.querySelector(s); return e ? e.textContent : null; };
  const cover = h && h.querySelector('.cover.hero-cover');
  const play = h && h.querySelector('.hero-actions button.play');
  return {
    heroes: m.querySelectorAll('.hero').length,
    kicker: t('.hero-body .kicker'), name: t('.hero-body h1'), lead: t('.hero-body .lead.hero-line'),
    cover: cover ? { blank: cover.classList.contains('cover-blank'), text: cover.textContent, image: cover.style.backgroundImage } : null,
    art: h ? h.style.getPropertyValue('--art') : null,
    play: play ? { text: play.textContent, disabled: play.disabled, sound: play.getAttribute('data-sound') } : null,
    buttons: m.querySelectorAll('button').length,
  };
});

test('the game started last is put forward with its cover as backdrop', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 86400 + 3600 }, { ago: 600 }]) } });
  const h = await hero(app);
  assert.equal(h.heroes, 1);
  assert.equal(h.name, 'Outer Wilds');
  assert.equal(h.kicker, 'Dernier jeu lancé · il y a 10 min');
  assert.equal(h.lead, 'Prêt à jouer', 'under a minute of play: no " · "');
  assert.equal(h.cover.blank, false);
  assert.match(h.cover.image, /^url\("data:image\/png;base64,/);
  assert.match(h.art, /^url\("data:image\/png;base64,/);
  assert.deepEqual(h.play, { text: '▶\u00a0 Jouer', disabled: false, sound: 'launch' });
  await app.close();
});

test('a library never started shows its first game, "jamais", the initials and no backdrop', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 0 }, { ago: 0 }]) } });
  const h = await hero(app);
  assert.equal(h.name, 'Half-Life 2');
  assert.equal(h.kicker, 'Dernier jeu lancé · jamais');
  assert.equal(h.lead, 'Prêt à jouer · 2 h 1 min de jeu');
  assert.deepEqual([h.cover.blank, h.cover.text], [true, 'H2']);
  assert.equal(h.art, '');
  await app.close();
});

test('of two games started at the same second the earlier in the list is shown', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 86400 }, { ago: 86400 }]) } });
  const h = await hero(app);
  assert.equal(h.name, 'Half-Life 2');
  assert.equal(h.kicker, 'Dernier jeu lancé · hier');
  await app.close();
});

test('a game whose program is missing reads "Programme introuvable" and cannot be played', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 30, found: false }]) } });
  const h = await hero(app);
  assert.equal(h.lead, 'Programme introuvable · 2 h 1 min de jeu');
  assert.equal(h.play.disabled, true);
  await app.page.click('#main .play', { force: true });
  await app.tick(0);
  assert.ok(!app.calls.some((c) => c.cmd === 'start_game'));
  await app.close();
});

test('Play starts the game, tells it, and the rebuilt screen reads "à l’instant"', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 86400 * 3 }]), start_game: null } });
  await app.setReply('library', library([{ last: NOW }]));
  await app.page.click('#main .play');
  await app.tick(0);
  const start = app.calls.filter((c) => c.cmd === 'start_game');
  assert.deepEqual(start.map((c) => c.args), [{ id: 'half-life-2' }]);
  assert.equal(await app.text('#toast'), 'Half-Life 2 se lance.');
  assert.equal(app.calls.filter((c) => c.cmd === 'library').length, 2);
  assert.equal((await hero(app)).kicker, 'Dernier jeu lancé · à l’instant');
  await app.close();
});

test('a failed start shows the native text as an error and nothing else happens', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]), start_game: { $error: 'programme introuvable : /jeux/hl2.exe' } } });
  await app.page.evaluate(() => { window.__first = document.querySelector('#main').firstElementChild; });
  await app.page.click('#main .play');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'programme introuvable : /jeux/hl2.exe');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.equal(app.calls.filter((c) => c.cmd === 'library').length, 1);
  assert.ok(await app.page.evaluate(() => document.querySelector('#main').firstElementChild === window.__first));
  await app.close();
});

test('an empty library, or one that failed to load, gets the welcome with one silent button', async () => {
  for (const reply of [[], { $error: 'LOCALAPPDATA is not set' }]) {
    const app = await kit.open({ replies: { library: reply } });
    const h = await hero(app);
    assert.equal(h.kicker, 'Bienvenue');
    assert.equal(h.name, 'Zelk');
    assert.equal(h.lead, 'Ajoute tes jeux à la bibliothèque : ils se lancent d’ici, avec leurs succès.');
    assert.equal(h.buttons, 1);
    assert.equal(h.play.sound, '');
    assert.match(h.play.text, /^\u00a0 Ajouter un jeu$/);
    assert.equal(await app.page.$eval('#main .play svg', (s) => s.getAttribute('width')), '20');
    await app.close();
  }
});

test('a library that could not be read is told in place of the welcome', async () => {
  const state = { file: '/d/zelk-library/library.json', copy: '/d/zelk-library/library.damaged.json', moved: false };
  const app = await kit.open({ replies: { library: [], library_state: { library: state, playtime: null } } });
  const h = await hero(app);
  assert.equal(h.heroes, 0, 'no welcome');
  const notes = await app.page.$$eval('#main .unread-note', (l) => l.map((n) => [n.querySelector('h2').textContent, [...n.querySelectorAll('code')].map((c) => c.textContent)]));
  assert.deepEqual(notes, [['Ta bibliothèque n’a pas pu être lue', ['/d/zelk-library/library.json', '/d/zelk-library/library.damaged.json']]]);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

// Play time written while a game runs comes with the event: the screen shows it
// at once, without replaying its entrance.
test('the event brings the play time counted meanwhile onto the home screen', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 600 }]) } });
  assert.equal((await hero(app)).lead, 'Prêt à jouer · 2 h 1 min de jeu');
  await app.tick(1000);
  await app.setReply('library', library([{ ago: 600, seconds: 7260 + 1800 }]));
  await app.emit('zelk-achievements', null);
  const h = await hero(app);
  assert.equal(h.lead, 'Prêt à jouer · 2 h 31 min de jeu');
  assert.equal(h.heroes, 1);
  const rising = await app.page.$eval('#main .hero', (e) => e.getAnimations()
    .filter((a) => a.animationName === 'rise' && a.playState !== 'finished').length);
  assert.equal(rising, 0);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('play times that could not be read are told above the game put forward', async () => {
  const playtime = { file: '/d/zelk-library/playtime.json', copy: null, moved: false };
  const app = await kit.open({ replies: { library: library([{ ago: 600 }, { ago: 0 }]), library_state: { library: null, playtime } } });
  const h = await hero(app);
  assert.equal(h.name, 'Half-Life 2');
  assert.equal(await app.page.$eval('#main > :first-child', (n) => n.className + ' ' + n.querySelector('h2').textContent),
    'unread-note Le temps de jeu n’a pas pu être lu');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the event leaves an open add-a-game dialog as it was, with what was typed', async () => {
  const app = await kit.open({ replies: { library: [] } });
  await app.page.click('#main .hero .play');
  await app.tick(0);
  const input = '.modal.add-modal input.text-in';
  await app.page.fill(input, 'Tiny Eyes');
  await app.setReply('library', library([{ ago: 600 }]));
  await app.emit('zelk-achievements', null);
  assert.equal((await hero(app)).name, 'Half-Life 2', 'the screen under the dialog is rebuilt');
  assert.equal(await app.page.locator('.modal-back').count(), 1);
  assert.equal(await app.page.$eval(input, (i) => i.value), 'Tiny Eyes');
  assert.ok(await app.page.evaluate((s) => document.activeElement === document.querySelector(s), input));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});
