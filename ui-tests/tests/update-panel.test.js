// The update panel of the settings screen against the fake bridge: the installed
// version's badge, the search and its results, the notes in the page's language
// with their fallbacks, the install and its failure.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const offer = (notes, size = 1572864) => ({ current: '0.19.14', newer: { version: '0.20.0', size, notes } });

async function openPanel(replies = {}, options = {}) {
  const app = await kit.open({ replies: { launcher_settings: fixture('settings-defaults.json'), ...replies }, ...options });
  await app.page.click('#side-bottom .tab');
  await app.tick(0);
  return app;
}

const panel = (app) => app.page.$eval('#main .row.update', (r) => {
  const now = r.querySelector('.now');
  const notes = r.querySelector('.update-notes');
  return {
    badge: r.querySelector('.lbl .badge') ? r.querySelector('.lbl .badge').textContent : null,
    status: now.hidden ? null : [now.firstElementChild && now.firstElementChild.className, now.textContent],
    notes: notes ? notes.textContent : null,
    buttons: [...r.querySelectorAll('.actions button')].map((b) => [b.className, b.textContent, b.disabled]),
  };
});

const search = async (app) => {
  await app.page.click('#main .row.update .actions .btn');
  await app.tick(0);
};

test('idle, the panel shows the installed version and the search button', async () => {
  const app = await openPanel();
  assert.deepEqual(await panel(app), {
    badge: '0.19.14 installée', status: null, notes: null,
    buttons: [['btn', 'Rechercher une mise à jour', false]],
  });
  await app.close();
});

test('before the version line is filled the label has no badge', async () => {
  const app = await openPanel({ zelk_version: { $hold: true, value: '0.19.14' } });
  assert.equal((await panel(app)).badge, null);
  await app.close();
});

test('up to date, an offer with its size, and a failed check', async () => {
  const app = await openPanel({ update_check: { $hold: true } });
  await app.page.click('#main .row.update .actions .btn');
  assert.deepEqual((await panel(app)).buttons, [['btn', 'Recherche…', true]]);
  await app.release('update_check', { current: '0.19.14', newer: null });
  assert.deepEqual(await panel(app), {
    badge: '0.19.14 installée', status: ['pill ok', 'Zelk est à jour.'], notes: null,
    buttons: [['btn', 'Rechercher une mise à jour', false]],
  });
  for (const [size, shown] of [[1048576, '1 Mo'], [1572864, '2 Mo'], [1048576 * 1234.4, '1\u202f234 Mo']]) {
    await app.setReply('update_check', offer({}, size));
    await search(app);
    const p = await panel(app);
    assert.deepEqual(p.status, ['pill ok', `Zelk 0.20.0 est disponible (${shown}).`]);
    assert.equal(p.notes, null, 'an empty notes object adds no line');
    assert.deepEqual(p.buttons, [['play small update-install', 'Installer et redémarrer', false], ['btn', 'Rechercher une mise à jour', false]],
      'one install button however many searches');
  }
  await app.setReply('update_check', { $error: 'serveur de mises à jour injoignable : délai dépassé' });
  await search(app);
  assert.deepEqual(await panel(app), {
    badge: '0.19.14 installée', status: ['pill ko', 'serveur de mises à jour injoignable : délai dépassé'], notes: null,
    buttons: [['btn', 'Rechercher une mise à jour', false]],
  });
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the notes follow the page’s language, then English, then French', async () => {
  const cases = [
    [['fr-FR'], { fr: 'Corrections.', en: 'Fixes.' }, 'Corrections.'],
    [['de-DE'], { fr: 'Corrections.', en: 'Fixes.' }, 'Fixes.'],
    [['fr-FR'], { en: 'Fixes.' }, 'Fixes.'],
    [['pt-BR'], { pt: 'Correções.', 'pt-BR': 'Correções do Brasil.', en: 'Fixes.' }, 'Correções do Brasil.'],
    [['pt-BR'], { pt: 'Correções.', en: 'Fixes.' }, 'Correções.'],
    [['de-DE'], { de: '', fr: 'Corrections.' }, 'Corrections.'],
    [['en-US'], { es: 'Arreglos.' }, null],
  ];
  for (const [languages, notes, shown] of cases) {
    const app = await openPanel({ update_check: offer(notes), ui_languages: languages }, { languages });
    await search(app);
    assert.equal((await panel(app)).notes, shown, JSON.stringify([languages, notes]));
    await app.close();
  }
});

test('in English the size unit and the texts are translated', async () => {
  const app = await openPanel({ update_check: offer({ en: 'Fixes.' }), ui_languages: ['en-US'] }, { languages: ['en-US'] });
  await search(app);
  const p = await panel(app);
  assert.deepEqual([p.badge, p.status, p.buttons[0][1]], ['0.19.14 installed', ['pill ok', 'Zelk 0.20.0 is available (2 MB).'], 'Install and restart']);
  await app.close();
});

test('installing disables both buttons; a failure shows its pill, removes the install button and frees the search', async () => {
  const app = await openPanel({ update_check: offer({ fr: 'Corrections.' }), update_install: { $hold: true } });
  await search(app);
  await app.page.click('#main .update-install');
  await app.tick(0);
  assert.deepEqual((await panel(app)).buttons, [
    ['play small update-install', 'Téléchargement et vérification…', true], ['btn', 'Rechercher une mise à jour', true]]);
  await app.fail('update_install', 'signature invalide');
  assert.deepEqual(await panel(app), {
    badge: '0.19.14 installée', status: ['pill ko', 'signature invalide'], notes: 'Corrections.',
    buttons: [['btn', 'Rechercher une mise à jour', false]],
  });
  await search(app);
  assert.equal((await panel(app)).buttons.length, 2, 'searching again is possible at once');
  await app.close();
});

test('hostile notes and versions are shown as text', async () => {
  const app = await openPanel({
    update_check: { current: '0.19.14', newer: { version: '<img src=x onerror="window.__hit=1">', size: 10, notes: { fr: '<script>window.__hit=1</script>\nligne 2' } } },
  });
  await search(app);
  const p = await panel(app);
  assert.equal(p.notes, '<script>window.__hit=1</script>\nligne 2');
  assert.match(p.status[1], /^Zelk <img src=x/);
  assert.equal(await app.page.$$eval('#main .row.update img, #main .row.update script', (l) => l.length), 0);
  assert.equal(await app.page.evaluate(() => window.__hit), undefined);
  await app.close();
});

test('without the update commands the panel shows the native text in a ko pill', async () => {
  const app = await openPanel({ update_check: { $error: 'commande indisponible : update_check' } });
  await search(app);
  assert.deepEqual((await panel(app)).status, ['pill ko', 'commande indisponible : update_check']);
  await app.close();
});
