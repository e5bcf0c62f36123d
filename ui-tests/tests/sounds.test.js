// The interface sounds: a big sound keeps clicks and success sounds quiet for
// its window, the settings switch them off, buttons click through delegation.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { library, startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

// The sounds decode asynchronously: wait until every one is ready. The pointer
// moves to what it clicks: its hover sound is off unless a test is about it.
async function ready(app, { hover = false } = {}) {
  await app.page.evaluate((h) => zelkSound.set({ hover: h }), hover);
  await waitFor(app.page, () => Promise.all(
    ['click', 'hover', 'page', 'success', 'error', 'launch'].map((n) => fetch('sounds/' + n + '.mp3').then((r) => r.ok)))
    .then((l) => l.every(Boolean), () => false));
  // One audible click proves the player works before silence is judged.
  await app.page.click('#tb-min');
  await waitFor(app.page, () => window.__fake.sounds.some((s) => s.name === 'click'));
  await app.tick(10);
  await app.clearSounds();
}
// Lets decoding and starting finish before the sounds are read.
const heard = async (app) => { await new Promise((r) => setTimeout(r, 250)); await app.tick(0); return app.sounds(); };

test('Play sounds "launch" and keeps the success of its toast and clicks quiet for 1.5 s', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 100 }]), start_game: null } });
  await ready(app);
  await app.page.click('#main .play');
  await waitFor(app.page, () => window.__fake.sounds.length > 0);
  await app.page.click('#tb-min');
  assert.deepEqual(await heard(app), ['launch'], 'no success, no click in the window');
  await app.tick(1500);
  await app.page.click('#tb-min');
  await app.page.evaluate(async () => { const { toast } = await import('/js/shell.js'); toast('ok'); });
  assert.deepEqual(await heard(app), ['launch', 'click', 'success']);
  await app.close();
});

test('an error toast in the quiet window still sounds', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 100 }]), start_game: { $error: 'jeu inconnu' } } });
  await ready(app);
  await app.page.click('#main .play');
  await waitFor(app.page, () => window.__fake.sounds.length >= 2);
  assert.deepEqual(await heard(app), ['launch', 'error']);
  await app.close();
});

test('with sounds off nothing plays; with hover off only the hover sound stops', async () => {
  const off = { intro: false, sounds: false, notice_place: 'right', notice_size: 'medium', hover: true, discord: false, discord_app: '', theme: 'zelk' };
  const app = await kit.open({ replies: { library: library([{ ago: 100 }]) } });
  await ready(app);
  await app.page.evaluate((s) => zelkSound.set(s), off);
  await app.page.hover('#tabs .tab:nth-child(2)');
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.page.click('#tb-min');
  await app.page.evaluate(async () => {
    const { toast } = await import('/js/shell.js');
    zelkSound.play('fold'); zelkSound.play('unfold'); toast('x', true);
  });
  assert.deepEqual(await heard(app), []);
  await app.page.evaluate(() => zelkSound.set({ sounds: true, hover: false }));
  await app.page.hover('#tabs .tab:nth-child(1)');
  await app.page.click('#tabs .tab:nth-child(1)');
  assert.deepEqual(await heard(app), ['page']);
  await app.close();
});

test('buttons click by their data-sound: absent "click", a name that sound, empty or disabled none', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 100, found: false }]) } });
  await ready(app);
  // The panel's fold and unfold have their own sounds; the logo button adds no click.
  await app.page.click('#logo-btn');
  await app.tick(3000);
  await app.page.click('#logo-btn');
  await app.tick(3000);
  await app.page.click('#main .play', { force: true });
  assert.deepEqual(await heard(app), ['fold', 'unfold'], 'the logo button clicks silently, a disabled Play too');
  await app.clearSounds();
  await app.page.click('#tabs .tab:nth-child(2)');
  await app.page.click('#tb-max');
  await app.page.click('#tb-max');
  assert.deepEqual(await heard(app), ['page', 'click', 'click'], 'two quick clicks overlap');
  await app.close();
});

test('the pointer across the tabs sounds once per tab, not per child', async () => {
  const app = await kit.open();
  await ready(app, { hover: true });
  await app.page.mouse.move(900, 600);
  await app.tick(10);
  await app.clearSounds();
  const spots = await app.page.$$eval('#tabs .tab', (tabs) => tabs.flatMap((t) => {
    const r = t.getBoundingClientRect();
    const ico = t.querySelector('.ico').getBoundingClientRect();
    return [[ico.x + ico.width / 2, ico.y + ico.height / 2], [r.x + r.width - 20, r.y + r.height / 2]];
  }));
  for (const [x, y] of spots) await app.page.mouse.move(x, y, { steps: 2 });
  const tabs = spots.length / 2;
  assert.deepEqual(await heard(app), Array(tabs).fill('hover'));
  await app.close();
});
