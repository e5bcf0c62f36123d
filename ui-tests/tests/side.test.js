// The side panel's folding: a fold ends collapsed and stored, clicks during an
// animation are dropped, a reload keeps the fold, and an unfold leaves every
// piece visible and at rest.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const panel = (app) => app.page.evaluate(() => {
  const side = document.getElementById('side');
  const btn = document.getElementById('logo-btn');
  return {
    collapsed: side.classList.contains('collapsed'), moving: side.classList.contains('moving'),
    expanded: btn.getAttribute('aria-expanded'), title: btn.getAttribute('title'), label: btn.getAttribute('aria-label'),
    stored: localStorage.getItem('zelk.side'), canvas: side.querySelectorAll('canvas.side-lava').length,
    width: Math.round(side.getBoundingClientRect().width),
  };
});

test('a fold ends collapsed after its animation, and a reload keeps it folded with the unfold title', async () => {
  // Real time: the animation runs on the page's frames.
  const app = await kit.open({ clock: false });
  assert.deepEqual(await panel(app), { collapsed: false, moving: false, expanded: 'true', title: 'Replier le panneau',
    label: 'Replier le panneau', stored: null, canvas: 0, width: 240 });
  await app.page.click('#logo-btn');
  let p = await panel(app);
  assert.equal(p.moving, true);
  assert.equal(p.canvas, 1);
  // A click during the fold is dropped (sent at once: the spinning button
  // would make the browser wait for it to stand still).
  await app.page.evaluate(() => document.getElementById('logo-btn').click());
  await waitFor(app.page, () => !document.getElementById('side').classList.contains('moving'), undefined, 5000);
  p = await panel(app);
  assert.deepEqual([p.collapsed, p.expanded, p.title, p.label, p.stored, p.canvas], [true, 'false', 'Déplier le panneau', 'Déplier le panneau', 'folded', 0]);
  await waitFor(app.page, () => Math.round(document.getElementById('side').getBoundingClientRect().width) === 68);
  assert.ok((await app.sounds()).includes('fold'));
  // The pieces are back at rest under the folded part.
  const left = await app.page.evaluate(() => Array.from(document.querySelectorAll('#side-fold .brand, #side-fold .tab, #side-fold .zelk-version'))
    .filter((el) => el.getAnimations().length > 0 || el.style.opacity !== '').length);
  assert.equal(left, 0);
  await app.page.reload();
  p = await panel(app);
  assert.deepEqual([p.collapsed, p.moving, p.expanded, p.title, p.width], [true, false, 'false', 'Déplier le panneau', 68]);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('an unfold opens the panel and leaves every piece visible and at rest', async () => {
  const app = await kit.open({ clock: false, init: () => localStorage.setItem('zelk.side', 'folded') });
  assert.equal((await panel(app)).collapsed, true);
  await app.page.click('#logo-btn');
  assert.equal((await panel(app)).collapsed, false);
  await app.page.evaluate(() => document.getElementById('logo-btn').click());
  await waitFor(app.page, () => !document.getElementById('side').classList.contains('moving'), undefined, 6000);
  const p = await panel(app);
  assert.deepEqual([p.collapsed, p.expanded, p.title, p.stored, p.width], [false, 'true', 'Replier le panneau', 'open', 240]);
  assert.ok((await app.sounds()).includes('unfold'));
  // The last heat ends 650 ms after the lava.
  await waitFor(app.page, () => Array.from(document.querySelectorAll('#side-fold .brand, #side-fold .tab, #side-fold .zelk-version'))
    .every((el) => el.getAnimations().length === 0 && el.style.opacity === '' && getComputedStyle(el).opacity === '1'), undefined, 3000);
  assert.equal(await app.page.evaluate(() => document.getElementById('side-fold').style.clipPath), '');
  await waitFor(app.page, () => document.querySelectorAll('canvas.side-lava').length === 0, undefined, 2000);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});
