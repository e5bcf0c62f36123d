// The translation engine's own rules: the language pick from each kind of tag,
// patterns that need a value, the shielded elements, and texts and attributes
// changed in place after they were first translated.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startKit } from '../lib/kit.js';

// Enough real time for a reload that would come to come.
const quiet = (app) => new Promise((r) => setTimeout(r, 400)).then(() => app.page.waitForLoadState('load'));

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

test('the pick of each kind of language tag', async () => {
  const cases = [
    // [system languages, language, region]
    [['PT-br'], 'pt-BR', 'pt-BR'],
    [['pt-PT'], 'pt-BR', 'pt-BR'],
    [['fr-CA'], 'fr', 'fr-FR'],
    [['en-GB'], 'en', 'en-US'],
    [['zh-HK'], 'zh-TW', 'zh-TW'],
    [['zh-Hant-HK'], 'zh-TW', 'zh-TW'],
    [['zh-Hans-CN'], 'zh-CN', 'zh-CN'],
    [['zh-SG'], 'zh-CN', 'zh-CN'],
    [['zh_TW'], 'zh-CN', 'zh-CN'],
    [['nl-NL', 'de_AT'], 'de', 'de-DE'],
    [['nl-NL'], 'en', 'en-US'],
    [[], 'en', 'en-US'],
  ];
  for (const [system, code, region] of cases) {
    // The web view says French; the system's list decides, through one reload
    // when its pick differs.
    const app = await kit.open({ replies: { ui_languages: system } });
    await quiet(app);
    const got = await app.page.evaluate(() => [window.ZELK_LANG, window.ZELK_LOCALE, document.documentElement.lang,
      sessionStorage.getItem('zelk-lang')]);
    assert.deepEqual(got, [code, region, code, code], JSON.stringify(system));
    assert.equal(app.loads.length, code === 'fr' ? 1 : 2, JSON.stringify(system));
    await app.close();
  }
});

test('patterns need a value; shielded elements keep their French', async () => {
  const app = await kit.open({ languages: ['en-US'], replies: { ui_languages: ['en-US'] } });
  const cases = [
    ['Retirer ?', 'Retirer ?'],
    ['Retirer  Jouer  ?', 'Remove Play?'],
    ['Dernier jeu lancé · il y a 5 min', 'Last game started · 5 min ago'],
    ['· Jouer ·', '· Play ·'],
    ['Jouer · Rien · Annuler', 'Play · Rien · Cancel'],
    ['', ''],
    ['   ', '   '],
  ];
  const got = await app.page.evaluate((list) => list.map(([fr]) => zelkT(fr)), cases);
  assert.deepEqual(got, cases.map((c) => c[1]));

  const shielded = await app.page.evaluate(async () => {
    const { el } = await import('/js/helpers.js');
    const box = el('<div><pre>Jouer</pre><code>Jouer</code><textarea>Jouer</textarea>'
      + '<div data-no-tr><span title="Jouer">Jouer</span></div><code><b title="Jouer">Jouer</b></code></div>');
    document.body.append(box);
    await new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
    const out = [...box.querySelectorAll('pre, code, textarea, span, b')].map((e) => e.textContent + '/' + (e.title || ''));
    box.remove();
    return out;
  });
  assert.deepEqual(shielded, ['Jouer/', 'Jouer/', 'Jouer/', 'Jouer/Jouer', 'Jouer/', 'Jouer/Jouer']);
  await app.close();
});

test('a text or an attribute changed in place is translated again', async () => {
  const app = await kit.open({ languages: ['en-US'], replies: { ui_languages: ['en-US'] } });
  const got = await app.page.evaluate(async () => {
    // A task round-trip: the paused page clock holds timers back.
    const tick = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
    const { el } = await import('/js/helpers.js');
    const p = el('<p title="Fermer">Jouer</p>');
    document.body.append(p);
    await tick();
    const first = [p.textContent, p.title];
    p.firstChild.data = 'Annuler';
    p.setAttribute('title', 'Réduire');
    await tick();
    const second = [p.textContent, p.title];
    p.firstChild.data = '  hier\n';
    await tick();
    const third = p.textContent;
    p.remove();
    return [first, second, third];
  });
  assert.deepEqual(got, [['Play', 'Close'], ['Cancel', 'Minimize'], '  yesterday\n']);
  await app.close();
});
