// The confirmation dialog: its markup, Escape and Enter, the backdrop, and the
// focus given back when it closes.
import { after, before, beforeEach, afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit } from '../lib/kit.js';

let kit;
let app;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });
beforeEach(async () => { app = await kit.open(); });
afterEach(async () => { await app.close(); });

// Opens the dialog from the Library tab button, which holds the focus before.
async function open(options) {
  await app.page.focus('#tabs .tab:nth-child(2)');
  await app.page.evaluate(async (o) => {
    const { ask } = await import('/js/shell.js');
    window.__answer = undefined;
    ask(o).then((v) => { window.__answer = v; });
  }, options);
}
const answer = async () => { await app.tick(0); return app.page.evaluate(() => window.__answer); };
const focused = () => app.page.evaluate(() => {
  const a = document.activeElement;
  return a ? (a.getAttribute('data-a') || a.textContent.trim()) : null;
});

test('the dialog is built as an alert dialog with escaped texts', async () => {
  await open({ title: 'Retirer <b>x</b> ?', text: 'a & b', detail: 'C:\\Jeux\\<x>.exe', ok: 'Retirer', danger: true });
  const d = await app.page.$eval('.modal-back', (b) => ({
    role: b.getAttribute('role'),
    modal: [b.firstElementChild.className, b.firstElementChild.getAttribute('role'),
      b.firstElementChild.getAttribute('aria-modal'), b.firstElementChild.getAttribute('aria-labelledby')],
    title: b.querySelector('h2#modal-title').textContent,
    text: b.querySelector('p').textContent,
    detail: b.querySelector('code.modal-detail').textContent,
    buttons: Array.from(b.querySelectorAll('.modal-actions button')).map((x) => [x.className, x.getAttribute('data-a'), x.textContent]),
    bold: b.querySelectorAll('b').length,
  }));
  assert.deepEqual(d, {
    role: 'presentation',
    modal: ['modal', 'alertdialog', 'true', 'modal-title'],
    title: 'Retirer <b>x</b> ?', text: 'a & b', detail: 'C:\\Jeux\\<x>.exe',
    buttons: [['btn', 'no', 'Annuler'], ['btn danger-fill', 'yes', 'Retirer']],
    bold: 0,
  });
});

test('without text or detail only the title shows; the default confirm reads "Continuer"', async () => {
  await open({ title: 'Sûr ?' });
  const d = await app.page.$eval('.modal', (m) => [m.querySelectorAll('p, code').length,
    m.querySelector('[data-a="yes"]').className, m.querySelector('[data-a="yes"]').textContent]);
  assert.deepEqual(d, [0, 'play small', 'Continuer']);
  assert.equal(await focused(), 'yes');
});

test('Escape answers false in any dialog', async () => {
  for (const danger of [false, true]) {
    await open({ title: 't', danger });
    await app.page.keyboard.press('Escape');
    assert.equal(await answer(), false, 'danger ' + danger);
    await app.tick(200);
  }
});

test('Enter confirms a plain dialog', async () => {
  await open({ title: 't' });
  await app.page.keyboard.press('Enter');
  assert.equal(await answer(), true);
});

test('in a dangerous dialog Enter acts on the focused button, "Annuler" first', async () => {
  await open({ title: 't', danger: true });
  assert.equal(await focused(), 'no');
  await app.page.keyboard.press('Enter');
  assert.equal(await answer(), false);
  await app.tick(200);
  await open({ title: 't', danger: true });
  await app.page.keyboard.press('Tab');
  assert.equal(await focused(), 'yes');
  await app.page.keyboard.press('Enter');
  assert.equal(await answer(), true);
});

test('a press on the backdrop answers false; one inside the panel does nothing', async () => {
  await open({ title: 't', text: 'some text' });
  await app.page.click('.modal p');
  assert.equal(await answer(), undefined);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 1);
  await app.page.mouse.click(5, 400);
  assert.equal(await answer(), false);
});

test('answering fades the dialog out, removes it after 140 ms and gives the focus back', async () => {
  await open({ title: 't' });
  await app.page.click('[data-a="yes"]');
  assert.equal(await answer(), true);
  assert.equal(await app.page.$eval('.modal-back', (b) => b.classList.contains('leaving')), true);
  assert.equal(await app.page.evaluate(() => document.activeElement.textContent.trim()), 'Bibliothèque');
  await app.tick(139);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 1);
  await app.tick(1);
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 0);
  // The key listener went with it: Escape now answers nothing.
  await app.page.evaluate(() => { window.__answer = 'untouched'; });
  await app.page.keyboard.press('Escape');
  assert.equal(await answer(), 'untouched');
});

test('a render while the dialog is open keeps the dialog', async () => {
  await open({ title: 't' });
  await app.page.evaluate(async () => { const { render } = await import('/js/shell.js'); render(); });
  assert.equal(await app.page.$$eval('.modal-back', (l) => l.length), 1);
  await app.page.click('[data-a="no"]');
  assert.equal(await answer(), false);
});
