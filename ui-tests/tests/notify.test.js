// The notice page: the notice on screen at load, the event, one drawing per
// seq, the entrance direction from place, the zoom from scale, the points chip
// and the picture.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const notice = (seq, more = {}) => ({
  heading: 'Succès débloqué', game: 'Hades', name: 'Premier sang', score: 15, icon_url: null, mark: null,
  seq, place: 'right', scale: 0.85, ...more,
});

const card = (app) => app.page.evaluate(() => {
  const n = document.getElementById('note');
  const score = document.getElementById('score');
  const pic = document.getElementById('pic');
  return {
    hidden: n.hidden, cls: n.className, from: n.style.getPropertyValue('--from'), zoom: n.style.zoom,
    head: document.getElementById('head').textContent, name: document.getElementById('name').textContent,
    game: document.getElementById('game').textContent, score: score.textContent, scoreShown: !score.hidden && getComputedStyle(score).display !== 'none',
    bg: pic.style.backgroundImage, svg: pic.querySelector('svg') ? pic.querySelector('svg').getAttribute('width') : null,
    paths: pic.querySelectorAll('path').length,
  };
});

const open = (replies = {}, more = {}) => kit.open({ path: '/notify.html', replies: { notify_current: null, ...replies }, ...more });

test('the notice on screen at load is drawn, and the same seq from the event is not drawn again', async () => {
  const app = await open({ notify_current: notice(4) });
  let c = await card(app);
  assert.equal(c.hidden, false);
  assert.equal(c.cls, 'note life');
  assert.deepEqual([c.head, c.name, c.game, c.score, c.scoreShown], ['Succès débloqué', 'Premier sang', 'Hades', '15 G', true]);
  await app.page.evaluate(() => { document.getElementById('name').textContent = 'untouched'; });
  await app.emit('zelk-notice', notice(4, { name: 'Autre' }));
  assert.equal((await card(app)).name, 'untouched');
  await app.emit('zelk-notice', notice(5, { name: 'Deuxième' }));
  c = await card(app);
  assert.equal(c.name, 'Deuxième');
  const calls = (await app.pageCalls()).map((x) => x.cmd);
  assert.ok(calls.includes('notify_current'));
  // The theme is asked again for each notice drawn.
  assert.ok(calls.filter((x) => x === 'theme_css').length >= 3, calls.join(','));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('place gives the entrance direction and scale the zoom', async () => {
  const app = await open();
  assert.equal((await card(app)).hidden, true);
  const cases = [
    // [place, scale, --from, zoom]
    ['top-right', 1, 'translate(26px, 0)', '1'],
    ['right', 0.72, 'translate(26px, 0)', '0.72'],
    ['bottom-left', 0.85, 'translate(-26px, 0)', '0.85'],
    ['left', null, 'translate(-26px, 0)', '1'],
    ['bottom', 0, 'translate(0, 22px)', '1'],
    ['top', 1, 'translate(0, -22px)', '1'],
    ['', 1, 'translate(26px, 0)', '1'],
  ];
  let seq = 10;
  for (const [place, scale, dir, zoom] of cases) {
    await app.emit('zelk-notice', notice(++seq, { place, scale }));
    const c = await card(app);
    assert.deepEqual([c.from, c.zoom, c.cls], [dir, zoom, 'note life'], `${place} ${scale}`);
  }
  // The drawn card is as large as the window asks: 420 × 92 times the scale.
  await app.emit('zelk-notice', notice(++seq, { scale: 0.72 }));
  // Measured at rest, without the entrance's scale.
  const box = await app.page.$eval('#note', (n) => { n.className = 'note'; const r = n.getBoundingClientRect(); return [r.width, r.height]; });
  assert.ok(Math.abs(box[0] - 420 * 0.72) <= 1.5 && Math.abs(box[1] - 92 * 0.72) <= 1.5, String(box));
  await app.close();
});

test('no chip at score 0, the trophy without a picture, the picture without an icon', async () => {
  const app = await open();
  await app.emit('zelk-notice', notice(1, { score: 0 }));
  let c = await card(app);
  assert.deepEqual([c.score, c.scoreShown], ['', false]);
  assert.equal(c.svg, '30');
  // The icon table's markup as the page serialises it.
  const drawn = (name) => app.page.evaluate((n) => { const d = document.createElement('div'); d.innerHTML = zelkIcon(n, 30); return d.innerHTML; }, name);
  assert.equal(await app.page.$eval('#pic', (p) => p.innerHTML), await drawn('trophy'));
  await app.emit('zelk-notice', notice(2, { mark: 'flame' }));
  assert.equal(await app.page.$eval('#pic', (p) => p.innerHTML), await drawn('flame'));
  await app.emit('zelk-notice', notice(3, { icon_url: 'data:image/png;base64,iVBORw0KGgo="x' }));
  c = await card(app);
  assert.equal(c.svg, null);
  assert.match(c.bg, /^url\("data:image\/png;base64,iVBORw0KGgo=\\?.*x"\)$/);
  await app.close();
});

test('a failing notify_current draws nothing; the card then waits for the event', async () => {
  const app = await open({ notify_current: { $error: 'commande indisponible : notify_current' } });
  assert.equal((await card(app)).hidden, true);
  await app.emit('zelk-notice', notice(1));
  assert.equal((await card(app)).hidden, false);
  await app.close();
});

test('the notice page speaks the user\'s language and keeps its card for the native texts', async () => {
  const app = await open({ ui_languages: ['de-DE'] }, { languages: ['de-DE'] });
  await app.emit('zelk-notice', notice(1, { heading: 'Succès débloqué', name: 'Jouer', game: 'Zelk' }));
  const c = await card(app);
  assert.equal(await app.page.evaluate(() => document.documentElement.lang), 'de');
  assert.equal(c.head, 'Erfolg freigeschaltet');
  await app.close();
});

test('with reduced motion the card is shown whole in one step and neither shines nor pops', async () => {
  const app = await open();
  await app.page.emulateMedia({ reducedMotion: 'reduce' });
  await app.emit('zelk-notice', notice(1));
  const anim = await app.page.evaluate(() => {
    const n = document.getElementById('note');
    const s = getComputedStyle(n);
    return [s.animationName, s.animationTimingFunction, getComputedStyle(n, '::after').animationName,
      getComputedStyle(document.getElementById('pic')).animationName];
  });
  assert.deepEqual(anim, ['life-still', 'steps(1)', 'none', 'none']);
  await app.close();
});

test('the heading keeps one line inside its column in every language at every size', async () => {
  // The native headings of each language, beside the two French ones the page translates.
  const native = {
    fr: 'Succès débloqué', en: 'Achievement unlocked', de: 'Erfolg freigeschaltet', es: 'Logro desbloqueado',
    it: 'Obiettivo sbloccato', 'pt-BR': 'Conquista desbloqueada', pl: 'Osiągnięcie odblokowane', cs: 'Úspěch odemčen',
    ru: 'Достижение получено', tr: 'Başarım açıldı', 'zh-CN': '成就已解锁', 'zh-TW': '成就已解鎖',
  };
  const misfits = [];
  let seq = 100;
  for (const [lang, heading] of Object.entries(native)) {
    const app = await open({ ui_languages: [lang] }, { languages: [lang] });
    await app.page.waitForFunction(() => document.fonts.status === 'loaded');
    for (const scale of [0.72, 0.85, 1]) {
      for (const head of ['Succès Zelk débloqué', 'Succès débloqué', heading]) {
        await app.emit('zelk-notice', notice(++seq, { heading: head, scale, score: 1500 }));
        const got = await app.page.evaluate(() => {
          const h = document.getElementById('head');
          const r = document.createRange();
          r.selectNodeContents(h);
          const text = r.getBoundingClientRect();
          const box = h.getBoundingClientRect();
          const column = h.parentElement.getBoundingClientRect();
          return { text: h.textContent, over: text.right - Math.min(box.right, column.right), lines: r.getClientRects().length };
        });
        if (got.over > 0.5 || got.lines !== 1) misfits.push(`${lang} ${scale} "${got.text}" ${got.over.toFixed(1)}px over, ${got.lines} lines`);
      }
    }
    assert.deepEqual(await app.clean(), []);
    await app.close();
  }
  assert.deepEqual(misfits, []);
});
