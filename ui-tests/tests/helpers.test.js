// The shared helpers of the main page, as tables: times since, play time,
// megabytes, initials, the last game and escaping.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, startKit } from '../lib/kit.js';

let kit;
let app;
before(async () => {
  kit = await startKit();
  app = await kit.open();
});
after(async () => { await kit.close(); });

const run = (fn, arg) => app.page.evaluate(fn, arg);

test('since tells how long ago a time was', async () => {
  const cases = [
    [0, 'jamais'],
    [null, 'jamais'],
    [NOW - 89, 'à l’instant'],
    [NOW + 500, 'à l’instant'],
    [NOW - 90, 'il y a 2 min'],
    [NOW - 3599, 'il y a 60 min'],
    [NOW - 3600, 'il y a 1 h'],
    [NOW - 5400, 'il y a 2 h'],
    [NOW - 86399, 'il y a 24 h'],
    [NOW - 86400, 'hier'],
    [NOW - 172799, 'hier'],
    [NOW - 172800, '10 mai'],
    [NOW - 86400 * 40, '2 avril'],
  ];
  const got = await run(async (list) => {
    const { since } = await import('/js/helpers.js');
    return list.map(([t]) => since(t === null ? undefined : t));
  }, cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
});

test('playedFor gives whole minutes and hours, nothing under a minute', async () => {
  const cases = [
    [null, ''],
    [59, ''],
    [60, '1 min de jeu'],
    [3599, '59 min de jeu'],
    [3600, '1 h de jeu'],
    [3660, '1 h 1 min de jeu'],
    [9 * 3600 + 59 * 60, '9 h 59 min de jeu'],
    [10 * 3600, '10 h de jeu'],
    [10 * 3600 + 60, '10 h de jeu'],
  ];
  const got = await run(async (list) => {
    const { playedFor } = await import('/js/helpers.js');
    return list.map(([s]) => playedFor(s === null ? undefined : s));
  }, cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
});

test('megabytes rounds halves up and groups digits the French way', async () => {
  const got = await run(async () => {
    const { megabytes } = await import('/js/helpers.js');
    return [megabytes(), megabytes(null), megabytes(12.5), megabytes(0.4), megabytes(1234.4), megabytes(1234567)];
  });
  assert.deepEqual(got.slice(0, 4), ['—', '—', '13 Mo', '0 Mo']);
  // French groups with a (narrow) no-break space.
  assert.match(got[4], /^1[\u202f\u00a0]234 Mo$/);
  assert.match(got[5], /^1[\u202f\u00a0]234[\u202f\u00a0]567 Mo$/);
});

test('a cover without an image shows the initials of the first two words', async () => {
  const cases = [
    ['Grand  Theft Auto V', 'GT'],
    ['Portal', 'P'],
    ['   ', ''],
    ['élan vital', 'ÉV'],
    [' 7 Days to Die', '7D'],
  ];
  const got = await run(async (list) => {
    const { el } = await import('/js/helpers.js');
    const { coverHtml } = await import('/js/shelf.js');
    return list.map(([name]) => {
      const e = el(coverHtml({ name, cover_url: null }, 'x'));
      return [e.className, e.textContent];
    });
  }, cases);
  for (const [i, [name, letters]] of cases.entries()) {
    assert.deepEqual(got[i], ['cover cover-blank x', letters], name);
  }
});

test('boxCover gives a blurred fill and the whole image for a cover, the initials box without', async () => {
  const got = await run(async () => {
    const { el } = await import('/js/helpers.js');
    const { boxCover } = await import('/js/shelf.js');
    const with_ = document.createElement('div');
    with_.innerHTML = boxCover({ name: 'A B', cover_url: 'data:image/png;base64,AAAA' });
    const without = el(boxCover({ name: 'A B', cover_url: null }));
    return [Array.from(with_.children).map((c) => c.className), with_.children[0].style.backgroundImage, without.className];
  });
  assert.deepEqual(got[0], ['cover cover-fill', 'cover cover-fit']);
  assert.match(got[1], /^url\("data:image\/png;base64,AAAA"\)$/);
  assert.equal(got[2], 'cover cover-blank');
});

test('lastGame takes the greatest last, the earlier of equals, the first when none was started', async () => {
  const got = await run(async () => {
    const { lastGame, state } = await import('/js/shell.js');
    const pick = (list) => { state.library = list; const g = lastGame(); return g ? g.id : null; };
    const saved = state.library;
    const out = [
      pick([{ id: 'a', last: 0 }, { id: 'b', last: 0 }]),
      pick([{ id: 'a', last: 50 }, { id: 'b', last: 90 }, { id: 'c', last: 90 }]),
      pick([{ id: 'a', last: 5 }, { id: 'b', last: 1 }]),
      pick([]),
      pick(undefined),
    ];
    state.library = saved;
    return out;
  });
  assert.deepEqual(got, ['a', 'b', 'a', null, null]);
});

test('esc replaces the five markup characters and takes any value', async () => {
  const cases = [
    ['<b>&"\'</b>', '&lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;'],
    ['plain', 'plain'],
    [12, '12'],
    ['&amp;', '&amp;amp;'],
  ];
  const got = await run(async (list) => {
    const { esc } = await import('/js/helpers.js');
    return list.map(([v]) => esc(v));
  }, cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
});

test('el builds the first element of the markup and drops the rest', async () => {
  const got = await run(async () => {
    const { el } = await import('/js/helpers.js');
    const e = el('  <p class="a">x</p><p>y</p>  ');
    return [e.tagName, e.className, e.textContent];
  });
  assert.deepEqual(got, ['P', 'a', 'x']);
});
