// The screens benchmark: in Chromium behind the kit's fake bridge, the library
// screen with 1,000 games (and again with a real-size cover, 260 KB, for every
// game, served by address as the app's scheme serves them), the achievements
// overview with 1,000 games and the achievements detail of a game with 5,000
// items, each timed from the render call to three moments, over several rounds:
//  first view  - the frame drawn once the screen's first cards are in;
//  every card  - the frame drawn once every card is in the document (scrolling
//                and the keyboard then reach each of them);
//  scroll end  - from a jump to the list's end to the frame that draws it;
// and, for the covered shelf, covers in: the frame once every box in view has
// its picture (goal for the first views: under 100 ms).
// A frame counts as drawn when a message posted from its animation frame
// callback arrives, which is after that frame's style, layout and paint.
// Usage: node bench/page/screens-render.js [ROUNDS]
// (ZELK_POLICY_TOOL as for the page kit; run ui-tests/run-kit once to install).
import { crc32, deflateSync } from 'node:zlib';
import { NOW, startKit } from '../../ui-tests/lib/kit.js';

const rounds = Number(process.argv[2] || 15);
const cover = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC';
const games = Array.from({ length: 1000 }, (_, i) => ({
  id: 'game-' + i, name: 'Jeu numéro ' + i, last: NOW - 60 * i, cover_url: i % 3 ? null : cover,
  found: i % 7 !== 0, achievements: i % 2 ? [i % 10, 10] : null, seconds: i * 97,
}));
const items = Array.from({ length: 5000 }, (_, i) => ({
  id: i, name: 'Succès ' + i, desc: 'Description du succès numéro ' + i, score: i % 5 * 10, secret: i % 13 === 0,
  pct: (i * 7) % 100, unlocked_at: i % 3 ? 0 : NOW - i * 60, icon_url: null,
}));
const big = { id: 'big', name: 'Jeu aux 5 000 succès', cover_url: cover, unlocked: 1667, total: 5000, score: 0, score_total: 0,
  last: NOW, followed: true, choosable: false, items, zelk: [], seconds: 3600 };

// Real-size covers: a few noise pictures (noise does not compress), each game
// at an address of its own, so the browser fetches and decodes each one.
function png(width, height, seed) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  let x = seed * 2654435761 >>> 0;
  for (let i = 0; i < rows.length; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    rows[i] = i % (width * 3 + 1) === 0 ? 0 : x & 0xff;
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', head),
    chunk('IDAT', deflateSync(rows, { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}
const pictures = Array.from({ length: 8 }, (_, i) => png(300, 290, i + 1));
const covered = games.map((g) => ({ ...g, cover_url: `/covers/${g.id}.png?v=1` }));
const coverRoute = (path) => {
  const m = /^\/covers\/game-(\d+)\.png$/.exec(path);
  return m ? { body: pictures[Number(m[1]) % pictures.length], type: 'image/png' } : null;
};

// The overview's games: each with a list of its own and the built-in set, as the
// native side gives them.
const zelkItems = Array.from({ length: 6 }, (_, i) => ({ id: i + 1, name: 'Zelk ' + i, desc: 'Joue encore', score: 10, secret: false,
  pct: i * 15, unlocked_at: i < 2 ? NOW - 3600 : 0, icon_url: null, mark: 'clock' }));
const overviewGames = games.map((g, i) => {
  const own = Array.from({ length: 20 }, (_, k) => ({ id: k, name: 'Succès ' + k, desc: 'Description ' + k, score: k % 4 ? 0 : 15,
    secret: false, pct: (k * 9) % 100, unlocked_at: k < i % 21 ? NOW - 60 * (i + k) : 0, icon_url: null }));
  const unlocked = own.filter((x) => x.unlocked_at).length;
  return { id: g.id, name: g.name, cover_url: g.cover_url, unlocked, total: i % 4 ? 20 : 0, score: 0, score_total: 75,
    last: unlocked ? NOW - 60 * i : 0, followed: true, choosable: false, items: i % 4 ? own : [], zelk: zelkItems, seconds: g.seconds };
});
const general = { id: '@zelk', name: 'Zelk', cover_url: null, unlocked: 3, total: 8, score: 30, score_total: 80, last: NOW,
  followed: true, choosable: false, items: [], zelk: [], seconds: 360000 };
// The goal for a first view: the library's own is about 60 ms.
const firstViewGoal = 100;

const median = (l) => { const s = [...l].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };

// Resolves [first view, every card, scroll end] in ms once `count` cards match `cards`.
// The watch's own animation frame callback, asked for one frame ahead, runs
// before any the page asks for, so its message is the first task after the
// frame that drew what it saw.
const timed = (app, tab, game, cards, count) => app.page.evaluate(async ([tab, game, cards, count]) => {
  const { render, state } = await import('/js/shell.js');
  return new Promise((resolve) => {
    const m = document.getElementById('main');
    const after = (then) => {
      const c = new MessageChannel();
      c.port1.onmessage = () => then(performance.now());
      c.port2.postMessage(0);
    };
    let first = 0;
    const t0 = performance.now();
    const watch = () => {
      const n = m.querySelectorAll(cards).length;
      if (n > 0 && !first) after((t) => { first = t - t0; });
      if (n !== count) {
        requestAnimationFrame(watch);
        return;
      }
      after((t) => {
        const all = t - t0;
        m.scrollTop = m.scrollHeight;
        const s0 = performance.now();
        requestAnimationFrame(() => after((t2) => resolve([first, all, t2 - s0])));
      });
    };
    requestAnimationFrame(watch);
    state.tab = tab;
    state.achGame = game;
    render();
  });
}, [tab, game, cards, count]);

const kit = await startKit({ dynamic: coverRoute });
const shelf = [];
const coveredShelf = [];
const detail = [];
const overview = [];
try {
  for (let i = 0; i <= rounds; i++) {
    const app = await kit.open({ replies: { library: games, achievements: [big] }, clock: false });
    const lib = await timed(app, 'library', '', '#main .game-box', 1000);
    const ach = await timed(app, 'achievements', 'big', '#main .ach-grid > .ach', 5000);
    // The overview's reply is another; its own page, so that the others keep theirs.
    const other = await kit.open({ replies: { library: games, achievements: [general, ...overviewGames] }, clock: false });
    const over = await timed(other, 'achievements', '', '#main .ach-page .games > .game-box', 1000);
    const bare = await kit.open({ replies: { library: covered }, clock: false });
    const withCovers = await timed(bare, 'library', '', '#main .game-box', 1000);
    // From a fresh render of the covered shelf: the frame once every box in view
    // has its picture (its shape follows the picture once it has come).
    withCovers.push(await bare.page.evaluate(async () => {
      const { render } = await import('/js/shell.js');
      return new Promise((resolve) => {
        const m = document.getElementById('main');
        m.scrollTop = 0;
        const t0 = performance.now();
        const check = () => {
          const r = m.getBoundingClientRect();
          const boxes = [...m.querySelectorAll('.game-box')].filter((b) => {
            const c = b.getBoundingClientRect();
            return c.bottom > r.top && c.top < r.bottom;
          });
          if (boxes.length && boxes.every((b) => b.style.aspectRatio !== '')) {
            const c = new MessageChannel();
            c.port1.onmessage = () => resolve(performance.now() - t0);
            c.port2.postMessage(0);
            return;
          }
          requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
        render();
      });
    }));
    // The first round warms the browser's caches.
    if (i > 0) { shelf.push(lib); detail.push(ach); overview.push(over); coveredShelf.push(withCovers); }
    await app.close();
    await other.close();
    await bare.close();
  }
} finally {
  await kit.close();
}
const f = (l) => `median ${median(l).toFixed(1)} ms, min ${Math.min(...l).toFixed(1)}, max ${Math.max(...l).toFixed(1)}`;
console.log(`screens, ${rounds} rounds`);
console.log(`  library with 1,000 games, first view:             ${f(shelf.map((x) => x[0]))}`);
console.log(`  library with 1,000 games, every card:             ${f(shelf.map((x) => x[1]))}`);
console.log(`  library with 1,000 games, scroll end:             ${f(shelf.map((x) => x[2]))}`);
console.log(`  library with 1,000 covered games, first view:     ${f(coveredShelf.map((x) => x[0]))} (goal < ${firstViewGoal} ms)`);
console.log(`  library with 1,000 covered games, every card:     ${f(coveredShelf.map((x) => x[1]))}`);
console.log(`  library with 1,000 covered games, scroll end:     ${f(coveredShelf.map((x) => x[2]))}`);
console.log(`  library with 1,000 covered games, covers in view: ${f(coveredShelf.map((x) => x[3]))} (again, from a render)`);
console.log(`  achievements overview, 1,000 games, first view:  ${f(overview.map((x) => x[0]))} (goal < ${firstViewGoal} ms)`);
console.log(`  achievements overview, 1,000 games, every card:  ${f(overview.map((x) => x[1]))}`);
console.log(`  achievements overview, 1,000 games, scroll end:  ${f(overview.map((x) => x[2]))}`);
console.log(`  achievements detail with 5,000 items, first view: ${f(detail.map((x) => x[0]))}`);
console.log(`  achievements detail with 5,000 items, every card: ${f(detail.map((x) => x[1]))}`);
console.log(`  achievements detail with 5,000 items, scroll end: ${f(detail.map((x) => x[2]))}`);
