// The page benchmark: the main page in Chromium with a library of 1,000 games
// behind the kit's fake bridge, timed from navigation start to the first render
// of the frame (the tab bar filled) and of the home screen (its hero), over
// several rounds. Usage: node bench/page/page-render.js [ROUNDS]
// (ZELK_POLICY_TOOL as for the page kit; run ui-tests/run-kit once to install).
import { NOW, startKit } from '../../ui-tests/lib/kit.js';

const rounds = Number(process.argv[2] || 15);
const games = Array.from({ length: 1000 }, (_, i) => ({
  id: 'game-' + i,
  name: 'Jeu numéro ' + i,
  last: NOW - 60 * i,
  cover_url: i % 3 ? null : 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC',
  found: i % 7 !== 0,
  achievements: i % 2 ? [i % 10, 10] : null,
  seconds: i * 97,
}));

// Marks, on the page's own clock, when each part first shows.
function marks() {
  window.__marks = {};
  const seen = () => {
    const m = window.__marks;
    if (!m.frame && document.querySelector('#tabs .tab')) m.frame = performance.now();
    if (!m.home && document.querySelector('#main .hero')) m.home = performance.now();
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
}

const median = (l) => { const s = [...l].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };

const kit = await startKit();
const frame = [];
const home = [];
try {
  for (let i = 0; i <= rounds; i++) {
    const app = await kit.open({ replies: { library: games }, waitUntil: 'commit', clock: false, init: marks });
    const m = await app.page.waitForFunction(() => window.__marks && window.__marks.home && window.__marks, null, { polling: 10 })
      .then((h) => h.jsonValue());
    // The first round warms the browser's caches.
    if (i > 0) { frame.push(m.frame); home.push(m.home); }
    await app.close();
  }
} finally {
  await kit.close();
}
const f = (l) => `median ${median(l).toFixed(1)} ms, min ${Math.min(...l).toFixed(1)}, max ${Math.max(...l).toFixed(1)}`;
console.log(`page with 1,000 games, ${rounds} rounds`);
console.log(`  frame (tab bar) first render: ${f(frame)}`);
console.log(`  home (hero) first render:     ${f(home)}`);
