// The page's endless motion: the banner's drift follows its path and period a few
// steps a second, and every animation waits while the shell says nobody can see
// the window, then goes on when it can again.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { library, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

// What the shell runs in the page when its window's visibility changes.
const tell = (app, seen) => app.page.evaluate((s) => {
  document.documentElement.classList.toggle('unseen', !s);
  dispatchEvent(new CustomEvent('zelk-seen', { detail: s }));
}, seen);
const at = (app) => app.page.$eval('#main .hero', (h) => parseFloat(h.style.backgroundPosition));

test('the drift goes 0 % → 100 % → 0 % across 18 s, eased, in steps of a third of a second', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]) } });
  await app.page.waitForSelector('#main .hero');
  // Half a period on, the banner stands at the mirror of where it was; a whole one on, where it was.
  const t0 = await app.page.evaluate(() => performance.now());
  const p0 = await app.page.evaluate(async () => { const { driftAt } = await import('/js/banner.js'); return driftAt(performance.now()); });
  assert.ok(Math.abs((await app.page.evaluate(async (t) => { const { driftAt } = await import('/js/banner.js'); return driftAt(t + 9000); }, t0)) - (100 - p0)) < 0.01);
  assert.ok(Math.abs((await app.page.evaluate(async (t) => { const { driftAt } = await import('/js/banner.js'); return driftAt(t + 18000); }, t0)) - p0) < 0.01);
  // The path's turning points and its eased middle.
  const path = await app.page.evaluate(async () => {
    const { driftAt } = await import('/js/banner.js');
    return [0, 4500, 9000, 13500, 1800].map((t) => Math.round(driftAt(t) * 10) / 10);
  });
  assert.deepEqual(path, [0, 50, 100, 50, 8.2]);
  // Three steps a second, not one per frame: over a second, the place it stood
  // at and three more at most.
  const seen = new Set();
  for (let i = 0; i < 20; i++) {
    await app.tick(50);
    seen.add(await at(app));
  }
  assert.ok(seen.size >= 3 && seen.size <= 4, [...seen].join(' '));
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('told the window cannot be seen, the page stills its drift and animations, and resumes them when shown', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]) } });
  await app.page.waitForSelector('#main .hero');
  await app.tick(1000);
  // A fresh render starts the entrance, which runs while the window is hidden too.
  await app.page.evaluate(async () => { const { render } = await import('/js/shell.js'); render(); });
  await tell(app, false);
  const held = await at(app);
  await app.tick(5000);
  assert.equal(await at(app), held);
  assert.equal(await app.page.evaluate(async () => (await import('/js/banner.js')).driftTimer), 0);
  const states = () => app.page.evaluate(() => document.getAnimations().map((a) => a.playState));
  const hidden = await states();
  assert.ok(hidden.length > 0 && hidden.every((s) => s === 'paused' || s === 'finished'), hidden.join(' '));
  assert.ok(hidden.includes('paused'), hidden.join(' '));

  await tell(app, true);
  await app.tick(1000);
  assert.notEqual(await at(app), held);
  assert.ok((await states()).every((s) => s !== 'paused'));
  // A screen without a banner leaves no timer behind.
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.tick(500);
  assert.equal(await app.page.evaluate(async () => (await import('/js/banner.js')).driftTimer), 0);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});
