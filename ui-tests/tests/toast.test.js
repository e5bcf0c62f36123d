// The message line: 3.5 seconds per toast, a new one replacing the shown one
// with its own full time, the error style.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const line = (app) => app.page.$eval('#toast', (t) => [t.className, t.textContent]);

test('a toast shows for 3.5 seconds', async () => {
  const app = await kit.open();
  assert.deepEqual(await app.page.$eval('#toast', (t) => [t.getAttribute('role'), t.getAttribute('aria-live')]), ['status', 'polite']);
  await app.page.evaluate(async () => { const { toast } = await import('/js/shell.js'); toast('Enregistré.'); });
  assert.deepEqual(await line(app), ['show', 'Enregistré.']);
  await app.tick(3499);
  assert.equal((await line(app))[0], 'show');
  await app.tick(1);
  assert.equal((await line(app))[0], '');
  await app.close();
});

test('a second toast replaces the first at once and gets its own 3.5 seconds', async () => {
  const app = await kit.open();
  await app.page.evaluate(async () => { const { toast } = await import('/js/shell.js'); toast('premier'); });
  await app.tick(2000);
  await app.page.evaluate(async () => { const { toast } = await import('/js/shell.js'); toast('second', true); });
  assert.deepEqual(await line(app), ['show err', 'second']);
  await app.tick(3000);
  assert.deepEqual(await line(app), ['show err', 'second'], 'the first toast\'s timer is gone');
  await app.tick(500);
  assert.equal((await line(app))[0], '');
  await app.close();
});

test('call shows the success text, or the native error and rejects', async () => {
  const app = await kit.open({ replies: { test_notice: null, remove_game: { $error: 'jeu inconnu' } } });
  const got = await app.page.evaluate(async () => {
    const { call } = await import('/js/shell.js');
    const out = [];
    out.push(await call('test_notice', {}, 'Notification envoyée.'));
    out.push(document.getElementById('toast').textContent);
    try { await call('remove_game', { id: 'x' }); out.push('resolved'); } catch (e) { out.push('rejected: ' + e); }
    out.push(document.getElementById('toast').className, document.getElementById('toast').textContent);
    return out;
  });
  assert.deepEqual(got, [null, 'Notification envoyée.', 'rejected: jeu inconnu', 'show err', 'jeu inconnu']);
  await app.close();
});

test('a toast with markup shows it as text', async () => {
  const app = await kit.open();
  await app.page.evaluate(async () => { const { toast } = await import('/js/shell.js'); toast('<img src=x onerror="window.__pwned=1">', true); });
  await app.tick(0);
  assert.equal(await app.page.$$eval('#toast *', (l) => l.length), 0);
  assert.equal((await line(app))[1], '<img src=x onerror="window.__pwned=1">');
  await app.close();
});
