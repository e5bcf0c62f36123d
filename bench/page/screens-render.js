// The screens benchmark: in Chromium behind the kit's fake bridge, the library
// screen with 1,000 games and the achievements detail of a game with 5,000
// items, each timed from the render call to three moments, over several rounds:
//  first view  - the frame drawn once the screen's first cards are in;
//  every card  - the frame drawn once every card is in the document (scrolling
//                and the keyboard then reach each of them);
//  scroll end  - from a jump to the list's end to the frame that draws it.
// A frame counts as drawn when a message posted from its animation frame
// callback arrives, which is after that frame's style, layout and paint.
// Usage: node bench/page/screens-render.js [ROUNDS]
// (ZELK_POLICY_TOOL as for the page kit; run ui-tests/run-kit once to install).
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

const median = (l) => { const s = [...l].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };

const kit = await startKit();
const shelf = [];
const detail = [];
try {
  for (let i = 0; i <= rounds; i++) {
    const app = await kit.open({ replies: { library: games, achievements: [big] }, clock: false });
    // Resolves [first view, every card, scroll end] in ms once `count` cards match `cards`.
    // The watch's own animation frame callback, asked for one frame ahead, runs
    // before any the page asks for, so its message is the first task after the
    // frame that drew what it saw.
    const timed = (tab, game, cards, count) => app.page.evaluate(([tab, game, cards, count]) => new Promise((resolve) => {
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
    }), [tab, game, cards, count]);
    const lib = await timed('library', '', '#main .game-box', 1000);
    const ach = await timed('achievements', 'big', '#main .ach-grid > .ach', 5000);
    // The first round warms the browser's caches.
    if (i > 0) { shelf.push(lib); detail.push(ach); }
    await app.close();
  }
} finally {
  await kit.close();
}
const f = (l) => `median ${median(l).toFixed(1)} ms, min ${Math.min(...l).toFixed(1)}, max ${Math.max(...l).toFixed(1)}`;
console.log(`screens, ${rounds} rounds`);
console.log(`  library with 1,000 games, first view:             ${f(shelf.map((x) => x[0]))}`);
console.log(`  library with 1,000 games, every card:             ${f(shelf.map((x) => x[1]))}`);
console.log(`  library with 1,000 games, scroll end:             ${f(shelf.map((x) => x[2]))}`);
console.log(`  achievements detail with 5,000 items, first view: ${f(detail.map((x) => x[0]))}`);
console.log(`  achievements detail with 5,000 items, every card: ${f(detail.map((x) => x[1]))}`);
console.log(`  achievements detail with 5,000 items, scroll end: ${f(detail.map((x) => x[2]))}`);
