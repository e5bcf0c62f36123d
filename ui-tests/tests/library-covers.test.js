// The library screen's covers and its unread files, against the fake bridge:
// pictures fetched as their boxes come near the view, and a library or play
// times that could not be read told in place of an empty shelf.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { library, manyGames, startKit, waitFor } from '../lib/kit.js';

// Covers come from the app's own origin, as the shell serves them from the data
// folder: every /covers/ address answers with a one-pixel picture.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC', 'base64');
const coverRoute = (path) => (path.startsWith('/covers/') ? { body: PIXEL, type: 'image/png' } : null);

let kit;
before(async () => { kit = await startKit({ dynamic: coverRoute }); });
after(async () => { await kit.close(); });

async function openLibrary(replies = {}) {
  const app = await kit.open({ replies: { library: library([{ ago: 3600 }, { ago: 86400 * 3 }]), ...replies } });
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.tick(0);
  return app;
}

const cards = (app) => app.page.$$eval('#main .games > *', (list) => list.length);

test('a long shelf of covered games fetches the pictures of the boxes near the view, the rest as they are reached', async () => {
  const many = manyGames(300, { covered: true });
  const asked = () => new Set(kit.server.requests.filter((p) => p.startsWith('/covers/')));
  kit.server.requests.length = 0;
  const app = await openLibrary({ library: many });
  await app.tick(100);
  assert.equal(await cards(app), 301);
  // The first boxes take their picture's shape once it has come.
  await waitFor(app.page, () => document.querySelector('#main .game-box').style.aspectRatio !== '');
  const first = asked();
  assert.ok(first.has('/covers/g-0.png'));
  assert.ok(!first.has('/covers/g-299.png'));
  assert.ok(first.size < 100, `${first.size} pictures fetched for the first view`);
  await app.page.$eval('#main', (m) => { m.scrollTop = m.scrollHeight; });
  await waitFor(app.page, () => [...document.querySelectorAll('#main .game-box')].pop().style.aspectRatio !== '');
  assert.ok(asked().has('/covers/g-299.png'));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a shelf seen before takes its shapes as it is built, fills the boxes in view at once and those a screen below once that frame is drawn', async () => {
  const many = manyGames(300, { covered: true });
  const app = await openLibrary({ library: many });
  await app.tick(100);
  await waitFor(app.page, () => document.querySelector('#main .game-box').style.aspectRatio !== '');
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.tick(100);
  // Read in the click's own task, before any frame.
  const seen = (click) => app.page.evaluate((click) => {
    if (click) document.querySelectorAll('#tabs .tab')[1].click();
    // Places at rest: the entrance would shift them.
    for (const motion of document.getAnimations()) motion.finish();
    const main = document.getElementById('main');
    const view = main.getBoundingClientRect();
    const boxes = [...main.querySelectorAll('.game-box')].map((b) => ({ b, r: b.getBoundingClientRect() }));
    const inView = boxes.filter(({ r }) => r.bottom >= view.top && r.top <= view.bottom).map(({ b }) => b);
    const below = boxes.filter(({ r }) => r.top > view.bottom && r.top < view.bottom + view.height).map(({ b }) => b);
    const filled = (list) => list.filter((b) => b.hasAttribute('data-near') && !b.hasAttribute('data-later')).length;
    return { inView: inView.length, shaped: inView.every((b) => b.style.aspectRatio !== ''), filled: filled(inView), below: below.length, belowFilled: filled(below) };
  }, click);
  const now = await seen(true);
  assert.ok(now.inView > 0 && now.below > 0, JSON.stringify(now));
  assert.ok(now.shaped, JSON.stringify(now));
  assert.equal(now.filled, now.inView);
  assert.equal(now.belowFilled, 0);
  await app.tick(100);
  const later = await seen(false);
  assert.equal(later.belowFilled, later.below);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('once Home has settled, the covers of the first thirty boxes are fetched ahead, none after them', async () => {
  const many = manyGames(100, { covered: true });
  kit.server.requests.length = 0;
  const app = await kit.open({ replies: { library: many } });
  await app.tick(0);
  const asked = () => new Set(kit.server.requests.filter((p) => p.startsWith('/covers/')));
  // Home shows one cover; the others wait until it has settled.
  assert.ok(asked().size <= 1 && !asked().has('/covers/g-10.png'));
  await app.tick(1600);
  const deadline = Date.now() + 5000;
  while (asked().size < 30 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  const ahead = asked();
  assert.equal(ahead.size, 30);
  assert.ok(ahead.has('/covers/g-29.png') && !ahead.has('/covers/g-30.png'));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

// What library_state may say, and what the screens then tell in place of an empty shelf.
const UNREAD = [
  {
    what: 'a damaged file, its copy still to be made',
    state: { file: '/home/u/.local/share/Zelk/zelk-library/library.json', copy: '/home/u/.local/share/Zelk/zelk-library/library.damaged.json', moved: false },
    say: 'Le fichier est abîmé. Zelk n’y a rien effacé : il le mettra de côté dès le prochain changement.',
    paths: ['/home/u/.local/share/Zelk/zelk-library/library.json', '/home/u/.local/share/Zelk/zelk-library/library.damaged.json'],
  },
  {
    what: 'a copy set aside earlier',
    state: { file: '/d/zelk-library/library.json', copy: '/d/zelk-library/library.damaged-2.json', moved: true },
    say: 'Le fichier abîmé a été mis de côté : rien n’y a été effacé.',
    paths: ['/d/zelk-library/library.damaged-2.json'],
  },
  {
    what: 'a file that cannot be opened',
    state: { file: '/d/zelk-library/library.json', copy: null, moved: false },
    say: 'Zelk ne peut pas ouvrir ce fichier : vérifie ses droits d’accès. Rien n’a été effacé.',
    paths: ['/d/zelk-library/library.json'],
  },
];

const unreadNotes = (app) => app.page.$$eval('#main .unread-note', (l) => l.map((n) => ({
  kind: n.dataset.kind, head: n.querySelector('h2').textContent, say: n.querySelector('p').textContent,
  paths: [...n.querySelectorAll('code')].map((c) => c.textContent),
})));

test('a library that could not be read is told in place of the empty shelf, with its paths', async () => {
  for (const c of UNREAD) {
    const app = await openLibrary({ library: [], library_state: { library: c.state, playtime: null } });
    assert.deepEqual(await unreadNotes(app), [{ kind: 'library', head: 'Ta bibliothèque n’a pas pu être lue', say: c.say, paths: c.paths }], c.what);
    assert.equal(await app.page.$$eval('#main .games', (l) => l.length), 0, c.what);
    assert.equal(await app.page.$$eval('#main .page-head .add-top', (l) => l.length), 1, c.what);
    assert.deepEqual(await app.clean(), [], c.what);
    await app.close();
  }
});

test('play times that could not be read are told above the shelf, which still shows', async () => {
  const playtime = { file: '/d/zelk-library/playtime.json', copy: '/d/zelk-library/playtime.damaged.json', moved: true };
  const app = await openLibrary({ library_state: { library: null, playtime } });
  const notes = await unreadNotes(app);
  assert.deepEqual(notes.map((n) => [n.kind, n.head, n.paths]), [['playtime', 'Le temps de jeu n’a pas pu être lu', ['/d/zelk-library/playtime.damaged.json']]]);
  assert.equal(await cards(app), 3);
  await app.close();
});
