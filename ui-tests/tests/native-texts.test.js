// The native side's French texts on translated pages: every one the native
// sources can send, alone or with the system's cause, in every language; the
// cause stays as the system gave it; French keeps them unchanged.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fixture, startKit } from '../lib/kit.js';
import { LANGS, isFrenchText, nativeTexts, readSources } from '../lint-locales.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const norm = (s) => s.replace(/\s+/g, ' ').trim();
// What the system would put after a lead: causes in their own words.
const VALUES = ['Could not resolve host: updates.zelk.example', 'Permission denied (os error 13)'];
const NATIVE = [...new Set(nativeTexts(readSources(join(here, '..', '..', 'src')))
  .filter((t) => isFrenchText(t.text)).map((t) => norm(t.text)))];
const SHOWN = NATIVE.map((t) => t.replace(/\{(\d+)\}/g, (all, n) => VALUES[n]));

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const open = (code, replies = {}) => kit.open({
  languages: [code], storage: { 'zelk-lang': code },
  replies: { ui_languages: [code], launcher_settings: fixture('settings-defaults.json'), ...replies },
});

// Each text as the error toast of a failed command shows it.
const toasts = (app, texts) => app.page.evaluate(async (list) => {
  const { call } = await import('/js/shell.js');
  const round = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0); });
  const out = [];
  for (const text of list) {
    window.__fake.replies.open = { $error: text };
    await call('open', { target: 'themes' }).catch(() => {});
    await round();
    out.push(document.getElementById('toast').textContent);
  }
  return out;
}, texts);

test('every native text is translated in every language, its cause kept; French shows it unchanged', async () => {
  assert.ok(NATIVE.length > 30, 'the native texts are found: ' + NATIVE.length);
  for (const code of ['fr', ...LANGS]) {
    const app = await open(code);
    const got = await toasts(app, SHOWN);
    NATIVE.forEach((key, i) => {
      const where = `${code}: ${SHOWN[i]} → ${got[i]}`;
      if (code === 'fr') {
        assert.equal(got[i], SHOWN[i], where);
        return;
      }
      assert.notEqual(got[i], SHOWN[i], where);
      // The French lead (the fixed part before a value) is gone; the values stay.
      const lead = norm(key.split(/\{\d+\}/)[0]);
      if (/\{\d+\}/.test(key) && lead.length > 1) assert.ok(!got[i].includes(lead), where);
      for (const [, n] of key.matchAll(/\{(\d+)\}/g)) assert.ok(got[i].includes(VALUES[n]), where);
    });
    assert.deepEqual(await app.clean(), [], code);
    await app.close();
  }
});

test('the failures seen on each screen, in English, German and simplified Chinese', async () => {
  const host = 'Could not resolve host: updates.zelk.example';
  const none = 'No application is registered as handling this file';
  const cases = [
    // [language, update pill, themes toast, themes toast with a known cause]
    ['en', `update server unreachable: ${host}`, `The themes folder did not open: ${none}`,
      'The themes folder did not open: unknown failure'],
    ['de', `Update-Server nicht erreichbar: ${host}`, `Der Themes-Ordner wurde nicht geöffnet: ${none}`,
      'Der Themes-Ordner wurde nicht geöffnet: Unbekannter Fehler'],
    ['zh-CN', `无法连接更新服务器：${host}`, `主题文件夹未能打开：${none}`, '主题文件夹未能打开：未知错误'],
  ];
  for (const [code, pill, folder, nested] of cases) {
    const app = await open(code, { update_check: { $error: `serveur de mises à jour injoignable : ${host}` } });
    await app.page.click('#side-bottom .tab');
    await app.tick(0);
    await app.page.click('#main .row.update .actions .btn');
    await app.tick(0);
    assert.equal(await app.page.$eval('#main .row.update .now .pill', (p) => p.textContent), pill, code);
    const shown = await toasts(app, [`Le dossier des thèmes ne s’est pas ouvert : ${none}`,
      'Le dossier des thèmes ne s’est pas ouvert : échec inconnu']);
    assert.deepEqual(shown, [folder, nested], code);
    await app.close();
  }
});
