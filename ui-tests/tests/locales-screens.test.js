// The tables in the page: German, Russian and both Chinese scripts from the
// system's languages, one reload, whole texts and texts with placeholders
// translated, data-no-tr kept.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, startKit, waitFor } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const GAME = [{ id: 'j', name: 'Jouer', found: true, last: NOW - 86400, cover_url: null, seconds: 7200, achievements: null }];
const quiet = (app) => new Promise((r) => setTimeout(r, 400)).then(() => app.page.waitForLoadState('load'));

const CASES = [
  // [system language, code, tabs, kicker, lead, play, examples [French, translation]]
  ['de-DE', 'de', ['Startseite', 'Bibliothek', 'Erfolge', 'Profil'], 'Zuletzt gestartet · gestern', 'Bereit zum Spielen · 2 Std. gespielt', '▶\u00a0 Spielen',
    [['il y a {0} min'.replace('{0}', '5'), 'vor 5 Min.'], ['Changer Hades ?', 'Hades ändern?'], ['Zelk 1.2 est disponible (3 Mo).', 'Zelk 1.2 ist verfügbar (3 MB).']]],
  ['ru-RU', 'ru', ['Главная', 'Библиотека', 'Достижения', 'Профиль'], 'Последняя запущенная игра · вчера', 'Готово к игре · 2 ч в игре', '▶\u00a0 Играть',
    [['renommage de a : b', 'переименование a: b'], ['Personne', 'Никто'], ['Première partie', 'Первая партия']]],
  ['zh-Hans-CN', 'zh-CN', ['首页', '游戏库', '成就', '个人资料'], '上次启动的游戏 · 昨天', '准备就绪 · 2 小时游戏时长', '▶\u00a0 开始游戏',
    [['1 h 5 min de jeu', '已玩 1 小时 5 分钟'], ['Points Zelk', 'Zelk 点数'], ['Aucun membre ne porte ce pseudo.', '没有成员使用这个昵称。']]],
  ['zh-HK', 'zh-TW', ['首頁', '遊戲庫', '成就', '個人檔案'], '上次啟動的遊戲 · 昨天', '準備就緒 · 2 小時遊戲時間', '▶\u00a0 開始遊戲',
    [['Retirer Hades ?', '要移除 Hades 嗎？'], ['Succès : 12', '成就：12']]],
];

test('the home screen in German, Russian and both Chinese scripts, after one reload', async () => {
  for (const [system, code, tabs, kicker, lead, play, examples] of CASES) {
    const app = await kit.open({ languages: ['fr-FR'], replies: { ui_languages: [system], library: GAME } });
    await waitFor(app.page, (c) => document.documentElement.lang === c && document.querySelector('#main .kicker'), code);
    await quiet(app);
    assert.equal(app.loads.length, 2, `${code}: ${app.loads.join(', ')}`);
    const shown = await app.page.evaluate(() => ({
      tabs: Array.from(document.querySelectorAll('#tabs .tab'), (b) => b.textContent.trim()),
      kicker: document.querySelector('#main .kicker').textContent, name: document.querySelector('#main h1').textContent,
      lead: document.querySelector('#main .lead').textContent, play: document.querySelector('#main .play').textContent,
      logo: document.getElementById('logo-btn').getAttribute('title'),
    }));
    assert.deepEqual(shown.tabs, tabs, code);
    assert.deepEqual([shown.kicker, shown.name, shown.lead, shown.play], [kicker, 'Jouer', lead, play], code);
    assert.notEqual(shown.logo, 'Replier le panneau', code);
    const got = await app.page.evaluate((list) => list.map(([fr]) => zelkT(fr)), examples);
    assert.deepEqual(got, examples.map((e) => e[1]), code);
    assert.deepEqual(await app.clean(), [], code);
    await app.close();
  }
});
