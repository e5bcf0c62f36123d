// The library screen against the fake bridge: the shelf of boxed games, start,
// cover change and removal, and the add-a-game dialog with its recognition and
// the store search, their stale replies, cancels and Escape layering.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { library, manyGames, startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const heard = async (app) => { await new Promise((r) => setTimeout(r, 250)); await app.tick(0); return app.sounds(); };
const cmds = (app, name) => app.calls.filter((c) => c.cmd === name).map((c) => c.args);

async function openLibrary(replies = {}) {
  const app = await kit.open({ replies: { library: library([{ ago: 3600 }, { ago: 86400 * 3 }]), ...replies } });
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.tick(0);
  return app;
}

const cards = (app) => app.page.$$eval('#main .games > *', (list) => list.map((c) => ({
  cls: c.className,
  label: c.getAttribute('aria-label'),
  badge: c.querySelector('.ach-badge') ? c.querySelector('.ach-badge').textContent : null,
  name: c.querySelector('.game-info strong') ? c.querySelector('.game-info strong').textContent : null,
  lines: [...c.querySelectorAll('.game-info .muted.small')].map((s) => s.textContent),
  spine: c.querySelector('.spine-name') ? c.querySelector('.spine-name').textContent : null,
  text: c.textContent.trim(),
})));

test('the shelf shows each game as a box with its badge, status and play time, then the add card', async () => {
  const app = await openLibrary();
  assert.equal(await app.text('#main .page-head h1'), 'Bibliothèque');
  const head = await app.page.$eval('#main .page-head button', (b) => [b.className, b.getAttribute('data-sound'), b.textContent, b.querySelector('svg').getAttribute('width')]);
  assert.deepEqual(head, ['play small add-top', '', 'Ajouter un jeu', '18']);
  const c = await cards(app);
  assert.equal(c.length, 3);
  assert.deepEqual(c[0], {
    cls: 'game-card game-box', label: 'Half-Life 2', badge: '3/33', name: 'Half-Life 2',
    lines: ['Dernier lancé · il y a 1 h', '2 h 1 min de jeu'], spine: null, text: c[0].text,
  });
  assert.deepEqual([c[1].badge, c[1].lines.length], [null, 1], 'no count: no badge; under a minute of play: one line');
  assert.match(c[1].lines[0], /^\d+ mai$/, 'older than two days: a date, without the prefix');
  assert.deepEqual([c[2].cls, c[2].text], ['game-card game-add', 'Ajouter un jeu']);
  const faces = (nth) => app.page.$eval(`#main .game-box:nth-child(${nth})`, (b) => ({
    front: [...b.querySelector('.box-front').children].map((e) => e.className),
    hidden: ['.box-spine', '.box-back', '.box-top'].map((s) => (b.querySelector(s) ? b.querySelector(s).getAttribute('aria-hidden') : null)),
    icons: ['.ach-badge', '.game-tools', '.game-play'].map((s) => b.querySelectorAll(`${s} svg`).length),
    spine: b.querySelector('.spine-name') ? b.querySelector('.spine-name').textContent : null,
    role: b.getAttribute('role'), tab: b.tabIndex,
  }));
  // At rest a box holds only what shows: its tools wait, unseen, without their icons.
  const rest = {
    front: ['cover cover-blank', 'game-shade', 'game-tools', 'game-info', 'game-play'],
    hidden: [null, null, null], icons: [1, 0, 0], spine: null, role: 'button', tab: 0,
  };
  assert.deepEqual(await faces(1), rest);
  // The pointer on a box, or the focus in it, brings its turning parts and icons.
  const turning = {
    front: ['cover cover-blank', 'game-shade', 'box-sheen', 'game-tools', 'game-info', 'game-play'],
    hidden: ['true', 'true', 'true'], icons: [1, 2, 1], spine: 'Half-Life 2', role: 'button', tab: 0,
  };
  await app.page.hover('#main .game-box:nth-child(1)');
  assert.deepEqual(await faces(1), turning);
  // The second game has a cover and no achievement count.
  const covered = (faces) => ({ ...faces, front: ['cover cover-fill', 'cover cover-fit', ...faces.front.slice(1)], icons: [0, ...faces.icons.slice(1)] });
  assert.deepEqual(await faces(2), covered(rest));
  await app.page.focus('#main .game-box:nth-child(2) [data-t="cover"]');
  assert.deepEqual(await faces(2), { ...covered(turning), spine: 'Outer Wilds' });
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('an empty library shows only the head and the add card', async () => {
  const app = await openLibrary({ library: [] });
  assert.deepEqual((await cards(app)).map((c) => c.cls), ['game-card game-add']);
  await app.close();
});

test('statuses: never started, program missing, and the prefix only on the game started last', async () => {
  const app = await openLibrary({ library: library([{ ago: 0 }, { ago: 0, found: false }]) });
  const c = await cards(app);
  assert.deepEqual(c[0].lines, ['jamais lancé', '2 h 1 min de jeu'], 'never started: no prefix although it is lastGame');
  assert.deepEqual(c[1].lines, ['programme introuvable']);
  assert.equal(c[1].cls, 'game-card game-box missing');
  await app.close();
  const two = await openLibrary({ library: library([{ ago: 600, found: false }, { ago: 60 }]) });
  assert.deepEqual((await cards(two)).slice(0, 2).map((x) => x.lines[0]), ['programme introuvable', 'Dernier lancé · à l’instant']);
  await two.close();
  const prefixed = await openLibrary({ library: library([{ ago: 60, found: false }, { ago: 600 }]) });
  assert.deepEqual((await cards(prefixed)).slice(0, 2).map((x) => x.lines[0]), ['Dernier lancé · programme introuvable', 'il y a 10 min']);
  await prefixed.close();
});

test('a missing program plays the launch sound and says so, never calling start_game', async () => {
  const app = await openLibrary({ library: library([{ ago: 60, found: false }]) });
  await app.clearSounds();
  await app.page.click('#main .game-box .game-info strong');
  assert.equal(await app.text('#toast'), 'Programme introuvable : retire le jeu et ajoute-le de nouveau.');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.ok((await heard(app)).includes('launch'));
  assert.deepEqual(cmds(app, 'start_game'), []);
  await app.close();
});

test('pressing a box, or Enter on it, starts the game and refreshes; Enter on a tool does not', async () => {
  const app = await openLibrary({ start_game: null });
  await app.clearSounds();
  await app.page.click('#main .game-box');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'start_game'), [{ id: 'half-life-2' }]);
  assert.equal(await app.text('#toast'), 'Half-Life 2 se lance.');
  assert.equal(cmds(app, 'library').length, 2);
  assert.ok((await heard(app)).includes('launch'));
  await app.page.focus('#main .games > :nth-child(2)');
  await app.page.keyboard.press('Enter');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'start_game').map((a) => a.id), ['half-life-2', 'outer-wilds']);
  await app.page.focus('#main .game-box [data-t="remove"]');
  await app.page.keyboard.press('Enter');
  await app.tick(0);
  assert.equal(await app.page.$eval('.modal h2', (h) => h.textContent), 'Retirer Half-Life 2 ?');
  assert.equal(cmds(app, 'start_game').length, 2);
  await app.close();
});

test('a failed start shows the native text and leaves the shelf as it was', async () => {
  const app = await openLibrary({ start_game: { $error: 'programme introuvable : /jeux/hl2.exe' } });
  await app.page.click('#main .game-box');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'programme introuvable : /jeux/hl2.exe');
  assert.equal(cmds(app, 'library').length, 1);
  await app.close();
});

test('removal happens only after confirming, with its sound, then the list is reloaded', async () => {
  const app = await openLibrary({ remove_game: null });
  const remove = '#main .game-box [data-t="remove"]';
  await app.page.click(remove, { force: true });
  const dialog = await app.page.$eval('.modal', (d) => ({ title: d.querySelector('h2').textContent, text: d.querySelector('p').textContent, ok: d.querySelector('[data-a="yes"]').className }));
  assert.deepEqual(dialog, { title: 'Retirer Half-Life 2 ?', text: 'Il quitte la bibliothèque de Zelk. Le jeu lui-même reste installé.', ok: 'btn danger-fill' });
  await app.page.click('.modal [data-a="no"]');
  await app.tick(200);
  assert.deepEqual(cmds(app, 'remove_game'), []);
  assert.deepEqual(cmds(app, 'start_game'), [], 'the tool never starts the game');
  await app.clearSounds();
  await app.page.click(remove, { force: true });
  await app.page.click('.modal [data-a="yes"]');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'remove_game'), [{ id: 'half-life-2' }]);
  assert.equal(cmds(app, 'library').length, 2);
  assert.ok((await heard(app)).includes('remove'));
  await app.close();
});

test('cover change: a cancelled dialog is silent, a chosen image is set and the list reloaded', async () => {
  const app = await openLibrary({ pick_file: null, set_game_cover: null });
  const tool = '#main .game-box [data-t="cover"]';
  // Clicked in place: the reloaded shelf may still be playing its entrance, and a
  // click by position would land on the moving box.
  const press = () => app.page.$eval(tool, (b) => b.click());
  await press();
  await app.tick(0);
  assert.deepEqual(cmds(app, 'pick_file'), [{ kind: 'image', title: 'La couverture du jeu' }]);
  assert.deepEqual(cmds(app, 'set_game_cover'), []);
  await app.setReply('pick_file', '/home/me/Images/hl2.png');
  await press();
  await app.tick(0);
  assert.deepEqual(cmds(app, 'set_game_cover'), [{ id: 'half-life-2', cover: '/home/me/Images/hl2.png' }]);
  assert.equal(await app.text('#toast'), 'Couverture changée.');
  assert.equal(cmds(app, 'library').length, 2);
  await app.setReply('set_game_cover', { $error: 'image attendue (png, jpg, webp ou gif)' });
  await press();
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'image attendue (png, jpg, webp ou gif)');
  assert.equal(cmds(app, 'library').length, 2);
  await app.close();
});

test('the trophy badge opens the game’s achievements without starting it', async () => {
  const app = await openLibrary({ achievements: [] });
  await app.page.click('#main .game-box .ach-badge', { force: true });
  await app.tick(0);
  assert.deepEqual(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return [state.tab, state.achGame]; }), ['achievements', 'half-life-2']);
  assert.deepEqual(cmds(app, 'start_game'), []);
  await app.close();
});

// Pictures of a given size, drawn in the page.
const picture = (app, w, h) => app.page.evaluate(([w, h]) => {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  c.getContext('2d').fillRect(0, 0, w, h);
  return c.toDataURL('image/png');
}, [w, h]);

test('a box follows its cover’s proportion between 2:3 and 1:1; a broken cover keeps 3:4', async () => {
  const app = await openLibrary({ library: [] });
  const sizes = [[1000, 500, '1'], [300, 1000, String(2 / 3)], [600, 800, '0.75']];
  const games = [];
  for (const [w, h] of sizes) games.push({ id: `g${w}`, name: `G ${w}`, last: 0, cover_url: await picture(app, w, h), found: true, achievements: null, seconds: 0 });
  games.push({ id: 'bad', name: 'Bad', last: 0, cover_url: 'data:image/png;base64,bm90IGFuIGltYWdl', found: true, achievements: null, seconds: 0 });
  await app.setReply('library', games);
  await app.emit('zelk-achievements', null);
  await waitFor(app.page, () => document.querySelectorAll('#main .game-box').length === 4 && document.querySelector('#main .game-box').style.aspectRatio !== '');
  await new Promise((r) => setTimeout(r, 200));
  const ratios = await app.page.$$eval('#main .game-box', (l) => l.map((b) => b.style.aspectRatio));
  const value = (r) => r.split('/').map(Number).reduce((a, b) => a / b);
  assert.deepEqual(ratios.slice(0, 3).map((r) => value(r).toFixed(4)), sizes.map((s) => Number(s[2]).toFixed(4)));
  assert.equal(ratios[3], '');
  assert.equal(await app.page.$eval('#main .games > :nth-child(4)', (b) => getComputedStyle(b).aspectRatio), '3 / 4');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('hostile names stay text on the box, its spine, its label and the removal dialog', async () => {
  const evil = '<img src=x onerror="window.__owned=1">"\'&';
  const app = await openLibrary({ library: library([{ name: evil, cover_url: 'x") ; background:red; x("' }]) });
  await app.page.hover('#main .game-box');
  const c = await cards(app);
  assert.equal(c[0].name, evil);
  assert.equal(c[0].spine, evil);
  assert.equal(c[0].label, evil);
  await app.page.click('#main .game-box [data-t="remove"]', { force: true });
  assert.equal(await app.page.$eval('.modal h2', (h) => h.textContent), `Retirer ${evil} ?`);
  assert.equal(await app.page.evaluate(() => document.querySelectorAll('#main img:not([src="logo.svg"])').length), 0);
  assert.equal(await app.page.evaluate(() => window.__owned), undefined);
  await app.close();
});

// ---- The add-a-game dialog ----

const PATH = '/home/me/Jeux/Super_Game-2.EXE';

async function openAdd(replies = {}) {
  const app = await openLibrary({ pick_file: PATH, recognise_game: { $hold: true }, search_games: { $hold: true }, add_game: 'super-game-2', ...replies });
  await app.clearSounds();
  await app.page.click('#main .page-head button');
  return app;
}

const dialog = (app) => app.page.evaluate(() => {
  const d = document.querySelector('.modal.add-modal');
  if (!d) return null;
  const found = d.querySelector('.add-found');
  return {
    exe: d.querySelector('[data-f="exe"]').textContent,
    exeTitle: d.querySelector('[data-f="exe"]').title,
    cover: d.querySelector('[data-f="cover"]').textContent,
    name: d.querySelector('input').value,
    found: found.hidden ? null : found.querySelector('p').textContent,
    button: found.querySelector('button').hidden ? null : found.querySelector('button').textContent,
  };
});

test('the add dialog opens with a click sound, its fields, and the focus on the program’s Browse', async () => {
  const app = await openAdd();
  assert.deepEqual(await dialog(app), { exe: 'Aucun choisi', exeTitle: '', cover: 'Aucune', name: '', found: null, button: null });
  const shape = await app.page.evaluate(() => {
    const d = document.querySelector('.modal.add-modal');
    return {
      role: d.getAttribute('role'), labelled: document.getElementById(d.getAttribute('aria-labelledby')).textContent,
      labels: [...d.querySelectorAll('label.field > span:first-child')].map((s) => s.textContent),
      max: d.querySelector('input').maxLength, placeholder: d.querySelector('input').placeholder,
      focus: document.activeElement.getAttribute('data-pick'),
      actions: [...d.querySelectorAll('.modal-actions button')].map((b) => b.textContent),
    };
  });
  assert.deepEqual(shape, {
    role: 'dialog', labelled: 'Ajouter un jeu',
    labels: ['Programme du jeu (.exe, .sh, .AppImage…)', 'Nom', 'Couverture (facultative : image en portrait, comme une jaquette)'],
    max: 60, placeholder: 'Le nom affiché sur la carte', focus: 'exe', actions: ['Annuler', 'Ajouter'],
  });
  assert.ok((await heard(app)).includes('click'));
  // A click on a caption works its field's control.
  await app.page.click('.add-modal label.field:first-of-type > span:first-child');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'pick_file'), [{ kind: 'exe', title: 'Le programme du jeu' }]);
  await app.close();
});

test('adding a game end to end: pick, recognise, search, choose, add, refresh', async () => {
  const app = await openAdd();
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  assert.deepEqual(await dialog(app), { exe: 'Super_Game-2.EXE', exeTitle: PATH, cover: 'Aucune', name: 'Super Game 2', found: 'Recherche du jeu…', button: null });
  assert.deepEqual(cmds(app, 'recognise_game'), [{ exe: PATH }]);
  await app.release('recognise_game', { name: 'Super Game Two', achievements: 42 });
  let d = await dialog(app);
  assert.deepEqual([d.found, d.button, d.name], ['Reconnu : Super Game Two · Succès : 42', 'Ce n’est pas le bon jeu ?', 'Super Game Two']);
  await app.page.click('.add-found button');
  await app.tick(0);
  assert.equal(await app.page.$eval('.modal-back:last-child .modal input', (i) => i.value), 'Super Game Two');
  assert.deepEqual(cmds(app, 'search_games'), [{ name: 'Super Game Two' }]);
  assert.equal(await app.text('.modal-back:last-child .offers'), 'Recherche du jeu…');
  await app.release('search_games', [{ app: 4000, name: 'Super Game 2: Deluxe' }, { app: 4001, name: 'Super Game 3' }]);
  assert.deepEqual(await app.page.$$eval('.offers .offer', (l) => l.map((b) => [b.className, b.hasAttribute('data-no-tr'), b.textContent])),
    [['btn offer', true, 'Super Game 2: Deluxe'], ['btn offer', true, 'Super Game 3']]);
  await app.page.click('.offers .offer');
  await app.tick(200);
  d = await dialog(app);
  assert.deepEqual([d.found, d.button, d.name], ['Choisi : Super Game 2: Deluxe', 'Ce n’est pas le bon jeu ?', 'Super Game 2: Deluxe']);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 1);
  await app.setReply('pick_file', '/home/me/Images/cover.webp');
  await app.page.click('[data-pick="cover"]');
  await app.tick(0);
  assert.equal((await dialog(app)).cover, 'cover.webp');
  await app.setReply('library', library([{}, {}, { id: 'super-game-2', name: 'Super Game 2: Deluxe' }]).concat([{ id: 'super-game-2', name: 'Super Game 2: Deluxe', last: 0, cover_url: null, found: true, achievements: [0, 42], seconds: 0 }]));
  await app.clearSounds();
  await app.page.click('.add-modal [data-a="add"]');
  await app.tick(200);
  assert.deepEqual(cmds(app, 'add_game'), [{ name: 'Super Game 2: Deluxe', exe: PATH, cover: '/home/me/Images/cover.webp', app: 4000 }]);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  assert.ok((await heard(app)).includes('add'));
  assert.equal(cmds(app, 'library').length, 2);
  assert.ok((await cards(app)).some((c) => c.name === 'Super Game 2: Deluxe'));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a name of the user’s own is never overwritten; a recognised name is cut to 60, the file’s is not', async () => {
  const long = 'A'.repeat(70);
  const app = await openAdd({ pick_file: `/jeux/${'b_'.repeat(40)}.exe`, recognise_game: { name: long, achievements: 0 } });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  const d = await dialog(app);
  assert.equal(d.name, long.slice(0, 60));
  assert.equal(d.found, `Reconnu : ${long} · Aucun succès pour ce jeu`);
  await app.close();
  const own = await openAdd({ recognise_game: { name: 'Recognised', achievements: 3 } });
  await own.page.fill('.add-modal input', 'Mon jeu');
  await own.page.click('[data-pick="exe"]');
  await own.tick(0);
  assert.equal((await dialog(own)).name, 'Mon jeu');
  await own.close();
  const file = await openAdd({ pick_file: `/jeux/${'word-'.repeat(15)}end.exe`, recognise_game: null });
  await file.page.click('[data-pick="exe"]');
  await file.tick(0);
  const f = await dialog(file);
  assert.equal(f.name, 'word '.repeat(15) + 'end', 'the file name is longer than 60 and kept whole');
  assert.deepEqual([f.found, f.button], ['Jeu non reconnu : il se lancera, mais avec les seuls succès de Zelk.', 'Choisir le jeu']);
  await file.close();
});

test('the name suggested for a program leaves out its ending, Linux ones too', async () => {
  const cases = [
    // [picked program, suggested name]
    ['/home/me/Games/tinyeyes/tinyeyes.sh', 'tinyeyes'],
    ['/home/me/Games/Lantern/Lantern.x86_64', 'Lantern'],
    ['/home/me/Games/Celeste/Celeste.bin.x86', 'Celeste bin'],
    ['/home/me/Games/Quake/quake.x86', 'quake'],
    ['/home/me/Games/Kenshi/Kenshi_x64.BIN', 'Kenshi x64'],
    ['/home/me/Apps/Super_Tux-Kart-1.4.AppImage', 'Super Tux Kart 1 4'],
    ['/home/me/Games/Hades/Hades.EXE', 'Hades'],
    // A Linux program without an ending keeps its whole name; an ending inside it stays.
    ['/home/me/Games/Factorio/bin/factorio', 'factorio'],
    ['/home/me/Games/shmup/game.sh.old', 'game sh old'],
  ];
  const app = await openAdd({ recognise_game: null });
  const got = [];
  for (const [path] of cases) {
    await app.setReply('pick_file', path);
    await app.page.click('.modal [data-pick="exe"]');
    await app.tick(0);
    got.push((await dialog(app)).name);
  }
  assert.deepEqual(got, cases.map((c) => c[1]));
  await app.close();
});

test('a stale recognition reply is dropped, and the first program’s chosen app forgotten', async () => {
  const app = await openAdd({ search_games: [{ app: 10, name: 'First Game' }] });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  await app.setReply('recognise_game', null);
  await app.page.click('.modal [data-pick="exe"]');
  await app.tick(0);
  // The first program's recognition is still held; choose a game for it meanwhile.
  await app.page.click('.add-found button');
  await app.tick(0);
  await app.page.click('.offers .offer');
  await app.tick(200);
  assert.equal((await dialog(app)).found, 'Choisi : First Game');
  await app.setReply('pick_file', '/jeux/other/Other.exe');
  await app.setReply('recognise_game', { name: 'Other', achievements: 2 });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  assert.equal((await dialog(app)).found, 'Reconnu : Other · Succès : 2');
  assert.equal(await app.release('recognise_game', { name: 'Stale', achievements: 99 }), 1);
  const d = await dialog(app);
  assert.deepEqual([d.found, d.name], ['Reconnu : Other · Succès : 2', 'Other']);
  await app.page.click('.add-modal [data-a="add"]');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'add_game'), [{ name: 'Other', exe: '/jeux/other/Other.exe', cover: null, app: null }]);
  await app.close();
});

test('a failed recognition is told in the dialog, never as a toast', async () => {
  const app = await openAdd({ recognise_game: { $error: 'Steam injoignable : timeout' } });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  const d = await dialog(app);
  assert.deepEqual([d.found, d.button], ['Steam ne répond pas : Zelk cherchera les succès plus tard.', 'Choisir le jeu']);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  await app.close();
});

test('cancels: the file dialog, the search dialog and the add dialog each leave no trace', async () => {
  const app = await openAdd({ pick_file: null, recognise_game: null });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  assert.deepEqual(await dialog(app), { exe: 'Aucun choisi', exeTitle: '', cover: 'Aucune', name: '', found: null, button: null });
  await app.setReply('pick_file', PATH);
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  await app.page.click('.add-found button');
  await app.tick(0);
  await app.page.click('.modal-back:last-child [data-a="no"]');
  await app.tick(200);
  assert.equal((await dialog(app)).found, 'Jeu non reconnu : il se lancera, mais avec les seuls succès de Zelk.');
  // Closing by the backdrop itself, but not by a press inside the panel.
  await app.page.mouse.click(5, 400);
  await app.tick(200);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  await app.page.click('#main .page-head button');
  await app.page.click('.add-modal h2');
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 1);
  await app.page.click('.add-modal [data-a="no"]');
  await app.tick(200);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  assert.deepEqual(cmds(app, 'add_game'), []);
  await app.close();
});

test('Escape closes the search dialog first, then the add dialog', async () => {
  const app = await openAdd({ recognise_game: null, search_games: [] });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  await app.page.click('.add-found button');
  await app.tick(0);
  assert.equal(await app.page.$$eval('.modal-back:not(.leaving)', (l) => l.length), 2);
  await app.page.keyboard.press('Escape');
  await app.tick(200);
  assert.deepEqual(await app.page.$$eval('.modal-back', (l) => l.map((b) => b.querySelector('h2').textContent)), ['Ajouter un jeu']);
  await app.page.keyboard.press('Escape');
  await app.tick(200);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  // Its listener went with it: a later Escape changes nothing on the screen.
  await app.page.keyboard.press('Escape');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('Ajouter without a program invokes nothing; a refused add keeps the dialog with everything in it', async () => {
  const app = await openAdd({ recognise_game: null, add_game: { $error: 'il faut un nom' } });
  await app.page.click('.add-modal [data-a="add"]');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Choisis d’abord le programme du jeu.');
  assert.deepEqual(cmds(app, 'add_game'), []);
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  await app.page.fill('.add-modal input', '   ');
  await app.page.click('.add-modal [data-a="add"]');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'add_game'), [{ name: '   ', exe: PATH, cover: null, app: null }]);
  assert.equal(await app.text('#toast'), 'il faut un nom');
  const d = await dialog(app);
  assert.deepEqual([d.exe, d.name], ['Super_Game-2.EXE', '   ']);
  assert.equal(await app.page.$eval('.add-modal [data-a="add"]', (b) => b.disabled), false);
  await app.close();
});

test('a second press of Ajouter while the first is under way adds nothing more', async () => {
  const app = await openAdd({ recognise_game: null, add_game: { $hold: true, value: 'x' } });
  await app.page.click('[data-pick="exe"]');
  await app.tick(0);
  await app.page.click('.add-modal [data-a="add"]');
  await app.page.click('.add-modal [data-a="add"]', { force: true });
  await app.tick(0);
  assert.equal(cmds(app, 'add_game').length, 1);
  await app.release('add_game', 'super-game-2');
  await app.tick(200);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  await app.close();
});

// ---- The store search dialog (through the add dialog and on its own) ----

const offers = (app) => app.page.$eval('.offers', (o) => [...o.children].map((c) => c.textContent));

test('the search: only the latest reply shows; failures and empty replies have their texts', async () => {
  const app = await openLibrary({ search_games: { $hold: true } });
  const chosen = app.page.evaluate(async () => { const { pickGame } = await import('/js/screens/library.js'); return pickGame('').then((v) => { window.__chosen = v; }); });
  await app.tick(0);
  assert.deepEqual(cmds(app, 'search_games'), [], 'a blank name starts no search');
  assert.deepEqual(await offers(app), []);
  assert.equal(await app.page.evaluate(() => document.activeElement.className), 'text-in');
  await app.page.fill('.modal input', 'Portal');
  await app.page.keyboard.press('Enter');
  await app.page.fill('.modal input', 'Portal 2');
  await app.page.click('.modal [type="submit"]');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'search_games'), [{ name: 'Portal' }, { name: 'Portal 2' }]);
  // Both replies land; only the second search's is shown.
  await app.release('search_games', [{ app: 620, name: 'Portal 2' }]);
  assert.deepEqual(await offers(app), ['Portal 2']);
  await app.setReply('search_games', []);
  await app.page.click('.modal [type="submit"]');
  await app.tick(0);
  assert.deepEqual(await offers(app), ['Aucun jeu trouvé.']);
  await app.setReply('search_games', { $error: 'Steam injoignable : refused' });
  await app.page.click('.modal [type="submit"]');
  await app.tick(0);
  assert.deepEqual(await offers(app), ['Steam ne répond pas : réessaie plus tard.']);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  await app.setReply('search_games', [{ app: 400, name: '<b>Portal</b>' }, { app: 'x', name: 'bad' }, null]);
  await app.page.click('.modal [type="submit"]');
  await app.tick(0);
  assert.deepEqual(await offers(app), ['<b>Portal</b>']);
  await app.page.click('.offers .offer');
  await chosen;
  assert.deepEqual(await app.page.evaluate(() => window.__chosen), { app: 400, name: '<b>Portal</b>' });
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('chooseGame sends the chosen app for the game and tells that its achievements come', async () => {
  const app = await openLibrary({ search_games: [{ app: 220, name: 'Half-Life 2' }], choose_game: null });
  await app.page.evaluate(async () => { const { chooseGame } = await import('/js/screens/library.js'); chooseGame({ id: 'half-life-2', name: 'Half-Life 2' }); });
  await app.tick(0);
  assert.deepEqual(cmds(app, 'search_games'), [{ name: 'Half-Life 2' }]);
  await app.page.click('.offers .offer');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'choose_game'), [{ id: 'half-life-2', app: 220 }]);
  assert.equal(await app.text('#toast'), 'Jeu choisi : ses succès arrivent.');
  assert.equal(cmds(app, 'library').length, 1, 'the screen is not rebuilt');
  await app.setReply('choose_game', { $error: 'ce jeu a déjà sa propre liste de succès' });
  await app.page.evaluate(async () => { const { chooseGame } = await import('/js/screens/library.js'); chooseGame({ id: 'half-life-2', name: 'Half-Life 2' }); });
  await app.tick(0);
  await app.page.click('.modal-back:not(.leaving) .offers .offer');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'ce jeu a déjà sa propre liste de succès');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a long shelf shows its first boxes at once and the rest in order, the add card last; far boxes are filled once near, emptied once far', async () => {
  const many = manyGames(300);
  const app = await openLibrary({ library: many });
  // The boxes of the first screenful are whole in the very first frame.
  assert.equal((await cards(app))[0].name, 'Game 0');
  await app.tick(100);
  let c = await cards(app);
  assert.equal(c.length, 301);
  assert.deepEqual([c[0].name, c[299].label, c[300].cls], ['Game 0', 'Game 299', 'game-card game-add']);
  // A far box is an empty case with its label, and a button like the others.
  assert.deepEqual([c[299].name, c[299].text, c[299].cls], [null, '', 'game-card game-box']);
  await app.page.$eval('#main', (m) => { m.scrollTop = m.scrollHeight; });
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(300) .game-info') !== null
    && document.querySelector('#main .games > :first-child .game-info') === null);
  await app.page.hover('#main .games > :nth-child(300)');
  c = await cards(app);
  assert.deepEqual([c[299].name, c[299].spine, c[0].name, c[0].label], ['Game 299', 'Game 299', null, 'Game 0']);
  await app.page.mouse.move(0, 0);
  await app.page.$eval('#main', (m) => { m.scrollTop = 0; });
  await waitFor(app.page, () => document.querySelector('#main .games > :first-child .game-info') !== null);
  // Emptied once far, the box the pointer turned is back at rest when filled again.
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(300) .game-info') === null);
  await app.page.$eval('#main', (m) => { m.scrollTop = m.scrollHeight; });
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(300) .game-info') !== null);
  assert.equal(await app.page.$eval('#main .games > :nth-child(300)', (b) => b.querySelector('.box-spine')), null);
  await app.page.hover('#main .games > :nth-child(300)');
  assert.equal((await cards(app))[299].spine, 'Game 299');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a box the focus is in keeps its contents when scrolled far, and Enter on a far box starts its game', async () => {
  const many = manyGames(300);
  const app = await openLibrary({ library: many });
  await app.tick(100);
  await app.page.focus('#main .games > :first-child [data-t="cover"]');
  await app.page.$eval('#main', (m) => { m.scrollTop = m.scrollHeight; });
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(300) .game-info') !== null
    && document.querySelector('#main .games > :nth-child(2) .game-info') === null);
  assert.equal(await app.page.evaluate(() => document.activeElement.getAttribute('data-t')), 'cover');
  await app.page.$eval('#main', (m) => { m.scrollTop = 0; });
  await app.page.focus('#main .games > :nth-child(280)');
  await app.page.keyboard.press('Enter');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'start_game'), [{ id: 'g-279' }]);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the event rebuilds the shelf with the focus on the same tool of the same box, far boxes counting as one', async () => {
  const many = manyGames(300, { achievements: [1, 3] });
  const app = await openLibrary({ library: many });
  await app.tick(100);
  await app.page.focus('#main .games > :nth-child(3) [data-t="remove"]');
  await app.emit('zelk-achievements', null);
  await app.tick(100);
  assert.deepEqual(await app.page.evaluate(() => {
    const e = document.activeElement;
    return [e.getAttribute('data-t'), e.closest('.game-box').getAttribute('aria-label')];
  }), ['remove', 'Game 2']);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the event rebuilds a long shelf where it was scrolled, its focused box kept', async () => {
  const many = manyGames(300);
  const app = await openLibrary({ library: many });
  await app.tick(100);
  await app.page.focus('#main .games > :nth-child(200)');
  const top = await app.page.$eval('#main', (m) => { m.scrollTop = Math.floor(m.scrollHeight * 0.7); return m.scrollTop; });
  assert.ok(top > 2000);
  await app.setReply('library', many.map((g, i) => (i === 199 ? { ...g, seconds: 3600 } : g)));
  await app.emit('zelk-achievements', null);
  await app.tick(100);
  assert.equal(await app.page.$eval('#main', (m) => m.scrollTop), top);
  assert.equal(await app.page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Game 199');
  // The focused box is two screens away: it is filled, with its new time, once brought near.
  await app.page.evaluate(() => document.activeElement.scrollIntoView());
  await waitFor(app.page, () => document.activeElement.querySelector('.game-info') !== null);
  const focused = await app.page.evaluate(() => document.activeElement.querySelector('.game-info').textContent);
  assert.equal(focused, 'Game 199jamais lancé1 h de jeu');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the boxes in view rise with the screen, those below it stand still, and a quiet rebuild raises none', async () => {
  const many = manyGames(120);
  const app = await kit.open({ replies: { library: many } });
  const rising = () => app.page.evaluate(() => {
    const main = document.getElementById('main');
    const view = main.getBoundingClientRect();
    const rises = (b) => b.getAnimations().some((a) => a.animationName === 'rise' && a.playState === 'running');
    const boxes = [...main.querySelectorAll('.game-box')];
    const inView = boxes.filter((b) => { const r = b.getBoundingClientRect(); return r.bottom > view.top && r.top < view.bottom; });
    return { inView: inView.length, inViewRising: inView.filter(rises).length, othersRising: boxes.filter((b) => !inView.includes(b) && rises(b)).length };
  });
  await app.page.evaluate(() => document.querySelectorAll('#tabs .tab')[1].click());
  const shown = await rising();
  assert.ok(shown.inView > 0);
  assert.equal(shown.inViewRising, shown.inView);
  assert.equal(shown.othersRising, 0);
  await app.emit('zelk-achievements', null);
  assert.deepEqual(await rising(), { inView: shown.inView, inViewRising: 0, othersRising: 0 });
  assert.deepEqual(await app.clean(), []);
  await app.close();
});
