// Data texts with markup, quotes and great length: shown as text, no markup
// injected, no request made, no layout broken.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOW, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const NAMES = [
  '<img src=x onerror="window.__pwned=1">',
  '"><script>window.__pwned=2</script>',
  "Jouer' onclick='window.__pwned=3",
  '</h1><style>body{display:none}</style>',
  'W'.repeat(3000),
];
// Covers that try to leave their url() or their attribute.
const COVERS = [
  'data:image/png;base64,AAAA"); background: url("http://127.0.0.1:9/x.png',
  'data:image/png;base64,AAAA" onmouseover="window.__pwned=4',
  "data:image/png;base64,AAAA') , url(http://127.0.0.1:9/y.png",
];

async function openWith(game) {
  const app = await kit.open({ replies: { library: [{ id: 'x', found: true, achievements: null, seconds: 0, last: NOW - 100, cover_url: null, ...game }] } });
  const outside = [];
  app.page.on('request', (r) => { if (!r.url().startsWith(kit.server.origin) && !r.url().startsWith('data:')) outside.push(r.url()); });
  await app.tick(10);
  return { app, outside };
}

const injected = (app) => app.page.evaluate(() => ({
  pwned: window.__pwned,
  handlers: Array.from(document.querySelectorAll('*')).filter((e) => Array.from(e.attributes).some((a) => a.name.startsWith('on'))).length,
  stray: document.querySelectorAll('#main img, #main script, #main style').length,
  hidden: getComputedStyle(document.body).display === 'none',
}));

test('hostile game names show as text in the home screen', async () => {
  for (const name of NAMES) {
    const { app } = await openWith({ name });
    assert.equal(await app.page.$eval('#main h1', (h) => h.textContent), name);
    assert.deepEqual(await injected(app), { pwned: undefined, handlers: 0, stray: 0, hidden: false });
    await app.close();
  }
});

test('a very long name breaks no layout', async () => {
  const { app } = await openWith({ name: 'W'.repeat(200) });
  const box = await app.page.evaluate(() => {
    const main = document.querySelector('#main').getBoundingClientRect();
    const hero = document.querySelector('#main .hero').getBoundingClientRect();
    const play = document.querySelector('#main .play').getBoundingClientRect();
    return { pageWidth: document.documentElement.scrollWidth, view: innerWidth, heroRight: hero.right, mainRight: main.right + 1,
      playVisible: play.width > 0 && play.right <= innerWidth && play.bottom <= innerHeight };
  });
  assert.ok(box.pageWidth <= box.view, `the page scrolls sideways: ${box.pageWidth} > ${box.view}`);
  assert.ok(box.heroRight <= box.mainRight, 'the hero stays inside the main area');
  assert.ok(box.playVisible, 'the Play button stays in view');
  await app.close();
});

test('hostile cover addresses cannot leave their url() nor add attributes', async () => {
  for (const cover_url of COVERS) {
    const { app, outside } = await openWith({ name: 'Jeu', cover_url });
    await app.page.hover('#main .hero');
    await app.tick(50);
    assert.deepEqual(await injected(app), { pwned: undefined, handlers: 0, stray: 0, hidden: false });
    assert.deepEqual(outside, [], 'no request leaves the page');
    const images = await app.page.$$eval('#main .cover, #main .hero', (l) => l.map((e) => e.style.backgroundImage || e.style.getPropertyValue('--art')));
    for (const v of images) assert.ok(!/127\.0\.0\.1:9/.test(v.replace(/url\("(?:[^"\\]|\\.)*"\)/g, '')), v);
    await app.close();
  }
});

test('a name that equals a French text is not translated', async () => {
  const app = await kit.open({ languages: ['en-US'], replies: { ui_languages: ['en-US'], library: [{ id: 'j', name: 'Jouer', found: true, last: NOW - 100, cover_url: null, seconds: 0, achievements: null }] } });
  assert.equal(await app.page.$eval('#main h1', (h) => h.textContent), 'Jouer');
  assert.match(await app.page.$eval('#main .play', (b) => b.textContent), /Play/);
  await app.close();
});
