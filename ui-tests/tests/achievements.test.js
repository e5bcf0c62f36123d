// The achievements screen against the fake bridge: the overview with the
// general set and the games in order of their latest unlock, the detail with
// its sets, summary, filter and sorted grid, secret items, bad replies.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const cmds = (app, name) => app.calls.filter((c) => c.cmd === name).map((c) => c.args);

async function openAch(replies = {}, game = null) {
  const app = await kit.open({ replies: { achievements: fixture('shelf-achievements.json'), ...replies } });
  if (game !== null) await app.page.evaluate(async (g) => { const { state } = await import('/js/shell.js'); state.achGame = g; }, game);
  await app.page.evaluate(async () => { const { render, state } = await import('/js/shell.js'); state.tab = 'achievements'; render(); });
  await app.tick(0);
  return app;
}

const overview = (app) => app.page.evaluate(() => {
  const body = document.querySelector('#main .ach-page');
  const all = body.querySelector('.ach-all');
  return {
    all: all ? [...all.querySelectorAll('.ach-all-body > *')].map((e) => e.textContent) : null,
    empty: body.querySelector('.ach-empty') ? body.querySelector('.ach-empty').textContent : null,
    games: [...body.querySelectorAll('.games > .game-box:not([data-later])')].map((c) => ({
      label: c.getAttribute('aria-label'),
      badge: c.querySelector('.ach-badge').textContent,
      name: c.querySelector('.game-info strong').textContent,
      bar: c.querySelector('.ach-bar.case-bar > span').style.width,
      line: c.querySelector('.game-info .muted.small').textContent,
    })),
  };
});

test('the overview: the general set, then the games by their latest unlock, each with its shown set', async () => {
  const app = await openAch();
  assert.equal(await app.text('#main .page-head h1'), 'Succès');
  const o = await overview(app);
  assert.deepEqual(o.all, ['Succès Zelk', 'Tous tes jeux comptent, d’où qu’ils viennent.', '', '2/3 · 30 / 60 G · 12 h de jeu']);
  assert.equal(o.empty, null);
  assert.deepEqual(o.games, [
    { label: 'Half-Life 2 · Voir ses succès', badge: '2/5', name: 'Half-Life 2', bar: '40%', line: '40 %' },
    { label: 'Portal · Voir ses succès', badge: '1/2', name: 'Portal', bar: '50%', line: '15 / 40 G' },
    { label: 'Outer Wilds · Voir ses succès', badge: 'Zelk 1/2', name: 'Outer Wilds', bar: '50%', line: '50 %' },
  ]);
  assert.equal(await app.page.$eval('#main .games .ach-badge [data-no-tr]', (s) => s.textContent), 'Zelk');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a library without games shows the general card and the empty-state card', async () => {
  const app = await openAch({ achievements: fixture('shelf-achievements.json').slice(0, 1) });
  const o = await overview(app);
  assert.equal(o.all[0], 'Succès Zelk');
  assert.equal(o.empty, 'Aucun jeu avec des succès pour l’instantAjoute un jeu à la bibliothèque : Zelk le reconnaît à son programme et va chercher ses succès.');
  assert.deepEqual(o.games, []);
  await app.close();
});

test('a failed reply is a muted paragraph in the body, no toast, and the test button still works', async () => {
  const app = await openAch({ achievements: { $error: 'LOCALAPPDATA is not set' }, test_notice: { $error: 'file pleine' } });
  assert.equal(await app.page.$eval('#main .ach-page', (b) => b.innerHTML), '<p class="muted">LOCALAPPDATA is not set</p>');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  await app.page.click('#main .page-head button');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'test_notice'), [{}]);
  assert.equal(await app.text('#toast'), 'file pleine');
  await app.setReply('test_notice', null);
  await app.tick(4000);
  await app.page.click('#main .page-head button');
  await app.tick(0);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '', 'a success shows nothing here');
  await app.close();
});

test('a reply that lands after the user left the tab is dropped', async () => {
  const app = await openAch({ achievements: { $hold: true } });
  assert.equal(await app.text('#main .ach-page'), 'Lecture…');
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.tick(0);
  await app.release('achievements', fixture('shelf-achievements.json'));
  assert.equal(await app.page.$$eval('#main .ach-page', (l) => l.length), 0);
  assert.equal(await app.text('#main h1'), 'Bibliothèque');
  await app.close();
});

test('a card, or Enter on it, opens its detail; the tab button goes back to the overview', async () => {
  const app = await openAch();
  await app.page.click('#main .games > :nth-child(2)', { force: true });
  await app.tick(0);
  assert.deepEqual(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return [state.achGame, state.achSet]; }), ['portal', '']);
  assert.equal(await app.page.$eval('#main .ach-sum .kicker', (k) => k.textContent), 'Portal');
  await app.page.click('#tabs .tab:nth-child(3)');
  await app.tick(0);
  assert.equal((await overview(app)).games.length, 3);
  await app.page.focus('#main .games > :nth-child(3)');
  await app.page.keyboard.press('Enter');
  await app.tick(0);
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.achGame; }), 'outer-wilds');
  await app.page.click('#main .ach-back');
  await app.tick(0);
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.achGame; }), '');
  assert.ok((await overview(app)).all);
  await app.close();
});

const detail = (app) => app.page.evaluate(() => {
  const body = document.querySelector('#main .ach-page');
  const sum = body.querySelector('.ach-sum');
  const bar = sum.querySelector('.ach-bar');
  return {
    top: [...body.querySelectorAll('.ach-top')].map((t) => t.textContent.trim()),
    sets: [...body.querySelectorAll('.seg')].map((s) => [...s.querySelectorAll('.seg-btn')].map((b) => (b.classList.contains('on') ? '*' : '') + b.textContent)),
    logo: !!sum.querySelector('img.ach-logo'),
    cover: !!sum.querySelector('.cover.ach-cover'),
    kicker: sum.querySelector('.kicker').textContent,
    big: sum.querySelector('.ach-big').textContent,
    bar: [bar.getAttribute('aria-valuemax'), bar.getAttribute('aria-valuenow'), bar.querySelector('span').style.width],
    line: sum.querySelector('.ach-sum-body > .muted').textContent,
    notes: [...body.querySelectorAll(':scope > p.muted')].map((p) => p.textContent),
    cards: [...body.querySelectorAll('.ach-grid > .ach')].map((c) => [
      c.classList.contains('done') ? 'done' : 'locked',
      c.querySelector('.ach-txt strong').textContent,
      c.querySelector('.ach-txt .muted').textContent,
      c.querySelector('.ach-when, .ach-prog') ? c.querySelector('.ach-when, .ach-prog').textContent : '',
      c.querySelector('.ach-score') ? c.querySelector('.ach-score').textContent : '',
    ].join(' | ')),
  };
});

test('a game’s own list: the set control, the choice, the summary and the grid in its order with secrets masked', async () => {
  const app = await openAch({}, 'half-life-2');
  const d = await detail(app);
  assert.deepEqual(d.top, ['Tous les jeuxCe n’est pas le bon jeu ?']);
  assert.deepEqual(d.sets, [['*Succès du jeu 2/5', 'Succès Zelk 2/3'], ['*Tous 5', 'Débloqués 2', 'À débloquer 3']]);
  assert.deepEqual([d.logo, d.cover, d.kicker, d.big], [false, true, 'Half-Life 2', '2/ 5 succès']);
  assert.deepEqual(d.bar, ['5', '2', '40%']);
  assert.equal(d.line, '40 % · dernier il y a 1 h');
  assert.deepEqual(d.notes, []);
  assert.deepEqual(d.cards, [
    'done | Late unlock | Five | Débloqué le 12 mai 2026 | ',
    'done | Early unlock | Three | Débloqué le 5 mai 2026 | ',
    'locked | Locked same | Four | 30 % | ',
    'locked | Succès secret | Continue l’histoire pour le découvrir. | 30 % | ',
    'locked | Locked low | Seven | 12.5 % | ',
  ]);
  const pics = await app.page.$$eval('#main .ach-grid .ach-pic', (l) => l.map((p) => p.className + (p.style.backgroundImage ? ' image' : '') + ' ' + (p.querySelector('svg path') ? p.querySelector('svg').innerHTML.slice(0, 20) : '')));
  assert.match(pics[0], /^ach-pic ach-mark <path d="M10 14.66/, 'no icon and no mark: the trophy');
  assert.match(pics[1], /^ach-pic image $/);
  assert.match(pics[2], /^ach-pic ach-mark <rect width="18" hei/, 'locked: the lock');
  assert.deepEqual(await app.page.$$eval('#main .ach-grid .ach', (l) => l.map((c) => c.style.getPropertyValue('--i'))), ['0', '1', '2', '3', '4']);
  await app.page.click('.ach-top .btn:not(.ach-back)');
  await app.tick(0);
  assert.equal(await app.page.$eval('.modal-back .modal input', (i) => i.value), 'Half-Life 2');
  await app.page.keyboard.press('Escape');
  await app.close();
});

test('switching to the built-in set, and the filter swapping only the grid', async () => {
  const app = await openAch({}, 'half-life-2');
  await app.page.click('#main .seg .seg-btn:nth-child(2)');
  await app.tick(0);
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.achSet; }), 'zelk');
  let d = await detail(app);
  assert.deepEqual(d.sets[0], ['Succès du jeu 2/5', '*Succès Zelk 2/3']);
  assert.equal(d.line, '67 % · 15 / 35 G · dernier il y a 1 h · 2 h 1 min de jeu');
  assert.deepEqual(d.notes, ['Zelk mesure ton temps de jeu tant qu’il est ouvert, sans rien modifier dans les jeux.']);
  assert.deepEqual(d.cards.map((c) => c.split(' | ')[1]), ['Pilier', 'Bien lancé', 'Inséparable']);
  assert.equal(d.cards[0].split(' | ')[4], '10 G');
  await app.page.evaluate(() => { window.__sum = document.querySelector('#main .ach-sum'); });
  const filters = '#main .seg:has([data-id="all"]) .seg-btn';
  await app.page.click(`${filters}:nth-child(3)`);
  await app.tick(0);
  d = await detail(app);
  assert.deepEqual(d.sets[1], ['Tous 3', 'Débloqués 2', '*À débloquer 1']);
  assert.deepEqual(d.cards.map((c) => c.split(' | ')[1]), ['Inséparable']);
  assert.deepEqual(await app.page.evaluate(() => [
    window.__sum === document.querySelector('#main .ach-sum'),
    document.querySelector('#main .ach-grid').className,
    [...document.querySelectorAll('#main .seg:has([data-id="all"]) .seg-btn')].map((b) => b.getAttribute('aria-selected')),
  ]), [true, 'ach-grid still', ['false', 'false', 'true']]);
  assert.equal(cmds(app, 'achievements').length, 2, 'the filter asks for nothing');
  // The filter stays across games and renders.
  await app.page.click('#main .ach-back');
  await app.tick(0);
  await app.page.click('#main .games > :nth-child(2)', { force: true });
  await app.tick(0);
  d = await detail(app);
  assert.deepEqual(d.sets[1], ['Tous 2', 'Débloqués 1', '*À débloquer 1']);
  assert.deepEqual(d.notes, ['Cette copie ne vient pas de Steam : Zelk affiche les succès du jeu, mais ne peut pas savoir lesquels tu as débloqués.']);
  assert.deepEqual(d.top, ['Tous les jeux'], 'not choosable: no choice button');
  await app.close();
});

test('empty filters have their own texts', async () => {
  const items = [{ id: 1, name: 'Only', desc: '', score: 0, secret: false, pct: 0, unlocked_at: 0, icon_url: null }];
  const rec = { id: 'g', name: 'G', cover_url: null, unlocked: 0, total: 1, score: 0, score_total: 0, last: 0, followed: true, choosable: false, items, zelk: [], seconds: 0 };
  const app = await openAch({ achievements: [rec] }, 'g');
  await app.page.click('#main .seg:has([data-id="all"]) .seg-btn:nth-child(2)');
  await app.tick(0);
  assert.equal(await app.text('#main .ach-grid'), 'Aucun succès débloqué pour l’instant.');
  await app.setReply('achievements', [{ ...rec, unlocked: 1, items: [{ ...items[0], unlocked_at: 1778000000 }] }]);
  await app.page.evaluate(async () => { const { render } = await import('/js/shell.js'); render(); });
  await app.tick(0);
  await app.page.click('#main .seg:has([data-id="all"]) .seg-btn:nth-child(3)');
  await app.tick(0);
  assert.equal(await app.text('#main .ach-grid'), 'Tout est débloqué. Bravo !');
  await app.close();
});

test('a game without its own list: the built-in view, no set control, the choice only when choosable', async () => {
  const app = await openAch({ search_games: [{ app: 753640, name: 'Outer Wilds' }], choose_game: null }, 'outer-wilds');
  const d = await detail(app);
  assert.deepEqual(d.sets.length, 1, 'only the filter');
  assert.deepEqual(d.top, ['Tous les jeux', 'Pas de succès trouvés pour ce jeu.Choisir le jeu']);
  assert.equal(d.line, '50 % · dernier il y a 3 h · 1 h 6 min de jeu');
  assert.match(await app.page.$eval('#main .ach-sum', (s) => s.style.getPropertyValue('--art')), /^url\("data:image\/png/);
  await app.page.click('#main .ach-top .btn.small');
  await app.tick(0);
  await app.page.click('.offers .offer');
  await app.tick(0);
  assert.deepEqual(cmds(app, 'choose_game'), [{ id: 'outer-wilds', app: 753640 }]);
  assert.equal(cmds(app, 'achievements').length, 1, 'the choice does not rebuild the screen');
  await app.close();
  const rec = fixture('shelf-achievements.json')[1];
  const fixed = await openAch({ achievements: [{ ...rec, choosable: false }] }, 'outer-wilds');
  assert.deepEqual((await detail(fixed)).top, ['Tous les jeux']);
  await fixed.close();
});

test('the general set’s detail: the logo, no set control, the total play time and the note', async () => {
  const app = await openAch({}, '@zelk');
  const d = await detail(app);
  assert.deepEqual([d.logo, d.cover, d.kicker, d.sets.length], [true, false, 'Succès Zelk', 1]);
  assert.equal(d.line, '67 % · 30 / 60 G · dernier il y a 22 h · 12 h de jeu');
  assert.deepEqual(d.notes, ['Zelk mesure ton temps de jeu tant qu’il est ouvert, sans rien modifier dans les jeux.']);
  assert.deepEqual(d.cards, [
    'done | Mise en jambes | Cumule dix heures de jeu. | Débloqué le 11 mai 2026 | 20 G',
    'done | Première partie | Joue à un premier jeu de ta bibliothèque. | Débloqué le 10 mai 2026 | 10 G',
    'locked | Touche-à-tout | Joue à cinq jeux différents. | 40 % | 30 G',
  ]);
  // Unlocked items show their own mark.
  assert.match(await app.page.$eval('#main .ach-grid .ach-mark svg', (s) => s.innerHTML), /^<circle cx="12" cy="12" r="10"/);
  await app.close();
});

test('a detail whose game left the reply falls back to the overview', async () => {
  const app = await openAch({}, 'gone');
  assert.equal((await overview(app)).games.length, 3);
  await app.close();
});

test('hostile names and descriptions are shown as text', async () => {
  const evil = '<img src=x onerror="window.__owned=1">';
  const rec = { id: 'x', name: evil, cover_url: 'data:image/png;base64,x");background:red;("', unlocked: 1, total: 2, score: 0, score_total: 0, last: 1778000000,
    followed: true, choosable: false, seconds: 0, zelk: [],
    items: [{ id: 1, name: evil, desc: `<script>window.__owned=2</script>`, score: 0, secret: false, pct: 100, unlocked_at: 1778000000, icon_url: 'data:image/png;base64,");x', mark: '<b>' },
      { id: 2, name: 'n', desc: 'd', score: 0, secret: false, pct: '<i>', unlocked_at: 0, icon_url: null }] };
  const app = await openAch({ achievements: [rec] });
  assert.equal((await overview(app)).games[0].name, evil);
  await app.page.click('#main .games > .game-box', { force: true });
  await app.tick(0);
  const d = await detail(app);
  assert.equal(d.kicker, evil);
  assert.equal(d.cards[0], `done | ${evil} | <script>window.__owned=2</script> | Débloqué le 5 mai 2026 | `);
  assert.equal(await app.page.evaluate(() => document.querySelectorAll('#main img:not([src="logo.svg"]), #main script, #main b').length), 0);
  assert.equal(await app.page.evaluate(() => window.__owned), undefined);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('missing optional fields and 5,000 items draw without breaking the screen', async () => {
  const many = Array.from({ length: 5000 }, (_, i) => ({ id: i, name: `A ${i}`, desc: '', score: i % 3, secret: i % 11 === 0, pct: i % 100, unlocked_at: i % 4 ? 0 : 1778000000 + i, icon_url: null }));
  const app = await openAch({ achievements: [
    { id: '@zelk' },
    { id: 'bare', name: 'Bare', items: [{ id: 1, name: 'Only name' }, { name: 'No id', unlocked_at: 1778000000 }, null] },
    { id: 'many', name: 'Many', unlocked: 1250, total: 5000, items: many },
  ] });
  const o = await overview(app);
  assert.deepEqual(o.games.map((g) => g.badge), ['1250/5000', '1/3'], 'the reply’s missing last is its latest unlock');
  assert.equal(o.all[3], '0/0 · 0 / 0 G');
  await app.page.click('#main .games > :nth-child(2)', { force: true });
  await app.tick(0);
  const d = await detail(app);
  assert.equal(d.cards.length, 3);
  assert.equal(d.big, '1/ 3 succès');
  await app.page.click('#main .ach-back');
  await app.tick(0);
  await app.page.click('#main .games > :nth-child(1)', { force: true });
  await app.tick(0);
  // The first cards show at once, the rest follow in slices.
  assert.ok(await app.page.$$eval('#main .ach-grid > .ach', (l) => l.length) < 5000);
  await app.tick(100);
  assert.equal(await app.page.$$eval('#main .ach-grid > .ach', (l) => l.length), 5000);
  assert.deepEqual(await app.page.$$eval('#main .ach-grid > .ach', (l) => [l[0].style.getPropertyValue('--i'), l[20].style.getPropertyValue('--i'), l[4999].style.getPropertyValue('--i')]), ['0', '20', '20']);
  assert.equal(await app.page.$eval('#main .ach-grid > .ach', (c) => c.querySelector('strong').textContent), 'A 4996', 'the latest unlock first');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('a thousand games: the first cases at once, every one after, in order; a late case opens, with Enter too, and its filter works', async () => {
  const many = Array.from({ length: 1000 }, (_, i) => ({
    id: `g-${i}`, name: `Game ${i}`, cover_url: null, unlocked: 1, total: 2, score: 0, score_total: 0, last: 1778000000 - i,
    followed: true, choosable: false, zelk: [], seconds: 0,
    items: [{ id: 1, name: 'Fait', desc: '', score: 0, secret: false, pct: 100, unlocked_at: 1778000000 - i, icon_url: null },
      { id: 2, name: 'À faire', desc: '', score: 0, secret: false, pct: 0, unlocked_at: 0, icon_url: null }],
  }));
  // Given newest last, so that the order is the screen's own.
  const app = await openAch({ achievements: [{ id: '@zelk', name: 'Zelk', items: [] }, ...many.slice().reverse()] });
  assert.ok(await app.page.$$eval('#main .games > .game-box', (l) => l.length) < 1000);
  assert.equal(await app.page.$eval('#main .games > .game-box .game-info strong', (e) => e.textContent), 'Game 0');
  await app.tick(100);
  const labels = await app.page.$$eval('#main .games > .game-box', (l) => l.map((c) => c.getAttribute('aria-label')));
  assert.equal(labels.length, 1000);
  assert.deepEqual([labels[0], labels[500], labels[999]], ['Game 0 · Voir ses succès', 'Game 500 · Voir ses succès', 'Game 999 · Voir ses succès']);
  // The cases far from the view are filled once they come near.
  await app.page.$eval('#main .games > :nth-child(1000)', (c) => c.scrollIntoView());
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(1000) .game-info') !== null);
  const last = (await overview(app)).games.find((g) => g.label === 'Game 999 · Voir ses succès');
  assert.deepEqual(last, { label: 'Game 999 · Voir ses succès', badge: '1/2', name: 'Game 999', bar: '50%', line: '50 %' });
  await app.page.$eval('#main .games > :nth-child(900)', (c) => c.scrollIntoView());
  await waitFor(app.page, () => document.querySelector('#main .games > :nth-child(900) .ach-bar') !== null);
  await app.page.click('#main .games > :nth-child(900) .ach-bar', { force: true });
  await app.tick(0);
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.achGame; }), 'g-899');
  await app.page.click('#main .seg:has([data-id="all"]) .seg-btn[data-id="done"]');
  await app.tick(0);
  assert.deepEqual((await detail(app)).cards.map((c) => c.split(' | ')[1]), ['Fait']);
  await app.page.click('#main .ach-back');
  await app.tick(100);
  await app.page.focus('#main .games > :nth-child(1000)');
  await app.page.keyboard.press('Enter');
  await app.tick(0);
  assert.equal(await app.page.evaluate(async () => { const { state } = await import('/js/shell.js'); return state.achGame; }), 'g-999');
  assert.deepEqual((await detail(app)).cards.map((c) => c.split(' | ')[1]), ['Fait'], 'the filter stays');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});
