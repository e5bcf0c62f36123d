// The translation engine in the page: the language from the system's list with
// at most one reload, whole texts and texts with placeholders, data-no-tr, later
// insertions and attributes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const lang = (app) => app.page.evaluate(() => [document.documentElement.lang, window.ZELK_LANG, window.ZELK_LOCALE]);
const firstTab = (app) => app.page.$eval('#tabs .tab', (b) => b.textContent.trim());
// Enough real time for a reload that would come to come.
const quiet = (app) => new Promise((r) => setTimeout(r, 400)).then(() => app.page.waitForLoadState('load'));

test('the system language de-DE over a French web view reloads once into German', async () => {
  const app = await kit.open({ languages: ['fr-FR'], replies: { ui_languages: ['de-DE'] } });
  await waitFor(app.page, () => document.documentElement.lang === 'de' && document.querySelector('#tabs .tab'));
  await quiet(app);
  assert.equal(app.loads.length, 2, 'one reload: ' + app.loads.join(', '));
  assert.deepEqual(await lang(app), ['de', 'de', 'de-DE']);
  assert.equal(await firstTab(app), 'Startseite');
  assert.equal(await app.page.evaluate(() => sessionStorage.getItem('zelk-lang')), 'de');
  assert.equal(app.calls.filter((c) => c.cmd === 'ui_languages').length, 2);
  await app.close();
});

test('the language is picked from the system list without a reload when the web view agrees', async () => {
  const cases = [
    // [web view, system list, language, region]
    [['de-DE'], ['nl-NL', 'de-DE'], 'de', 'de-DE'],
    [['fr-FR'], ['fr-BE'], 'fr', 'fr-FR'],
    [['en-US'], ['nl-NL'], 'en', 'en-US'],
    [['en-GB'], [], 'en', 'en-US'],
  ];
  for (const [view, system, code, region] of cases) {
    const app = await kit.open({ languages: view, replies: { ui_languages: system } });
    await quiet(app);
    assert.equal(app.loads.length, 1, `${view} / ${system}`);
    assert.deepEqual(await lang(app), [code, code, region], `${view} / ${system}`);
    await app.close();
  }
});

test('French stays entirely French; a stored choice wins over the web view', async () => {
  const fr = await kit.open({ languages: ['fr-FR'], replies: { ui_languages: ['fr-BE'] } });
  assert.equal(await firstTab(fr), 'Accueil');
  assert.equal(await fr.page.evaluate(() => zelkT('Jouer')), 'Jouer');
  await fr.close();
  const kept = await kit.open({ languages: ['de-DE'], storage: { 'zelk-lang': 'en' }, replies: { ui_languages: ['en-US'] } });
  await quiet(kept);
  assert.equal(kept.loads.length, 1);
  assert.equal(await firstTab(kept), 'Home');
  await kept.close();
});

test('the examples of the English table', async () => {
  const app = await kit.open({ languages: ['en-US'], replies: { ui_languages: ['en-US'] } });
  const cases = [
    ['Dernier jeu lancé · hier', 'Last game started · yesterday'],
    ['(Désactivé)', '(Off)'],
    ['Amis · Compte', 'Friends · Account'],
    ['Prêt à jouer · 2 h de jeu', 'Ready to play · 2 h played'],
    ['Retirer Half-Life 2 ?', 'Remove Half-Life 2?'],
    ['  Dernier   jeu\nlancé · hier ', 'Last game started · yesterday'],
    ['Rien à voir', 'Rien à voir'],
  ];
  const got = await app.page.evaluate((list) => list.map(([fr]) => zelkT(fr)), cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
  await app.close();
});

test('texts are translated when they enter the page, except under data-no-tr', async () => {
  const app = await kit.open({ languages: ['en-US'], replies: { ui_languages: ['en-US'], library: [
    { id: 'j', name: 'Jouer', found: true, last: NOW - 86400, cover_url: null, seconds: 7200, achievements: null }] } });
  const home = await app.page.$eval('#main', (m) => [m.querySelector('.kicker').textContent, m.querySelector('h1').textContent,
    m.querySelector('.lead').textContent, m.querySelector('.play').textContent]);
  assert.deepEqual(home, ['Last game started · yesterday', 'Jouer', 'Ready to play · 2 h played', '▶\u00a0 Play']);
  const later = await app.page.evaluate(async () => {
    const { el } = await import('/js/helpers.js');
    const box = el('<div><p> Annuler </p><p data-no-tr>Annuler</p><img alt="Annuler" title="Annuler"><input placeholder="Annuler" value="Annuler"></div>');
    document.body.append(box);
    // The observer's turn comes before the end of a message round-trip.
    await new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
    const p = box.querySelectorAll('p');
    const img = box.querySelector('img');
    const input = box.querySelector('input');
    box.remove();
    return [p[0].textContent, p[1].textContent, img.alt, img.title, input.placeholder, input.value];
  });
  assert.deepEqual(later, [' Cancel ', 'Annuler', 'Annuler', 'Cancel', 'Cancel', 'Annuler']);
  assert.equal(await app.page.$eval('#tb-min', (b) => b.getAttribute('aria-label')), 'Minimize');
  await app.close();
});

test('without session storage the page never reloads', async () => {
  const app = await kit.open({ languages: ['fr-FR'], replies: { ui_languages: ['de-DE'] }, noSessionStorage: true });
  await quiet(app);
  assert.equal(app.loads.length, 1);
  assert.equal((await lang(app))[0], 'fr');
  await app.close();
});

test('a failing ui_languages leaves the web view\'s language', async () => {
  const app = await kit.open({ languages: ['de-DE'], replies: { ui_languages: { $error: 'x' } } });
  await quiet(app);
  assert.equal(app.loads.length, 1);
  assert.equal(await firstTab(app), 'Startseite');
  await app.close();
});
