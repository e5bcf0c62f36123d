// Side panel folding: a click on the logo folds the panel (its contents are
// sucked into the logo in a swirl of sparks) or unfolds it (lava pours down from
// the logo and the contents cool from a glow into their normal look). Only the
// panel's classes, inline styles, a canvas that lives for one animation and the
// stored choice change here.
(function () {
  'use strict';
  const side = document.getElementById('side');
  const fold = document.getElementById('side-fold');
  const btn = document.getElementById('logo-btn');
  if (!side || !btn) return;

  const KEY = 'zelk.side';
  const DUR = 560;
  const SPREAD = 300;
  const TOTAL = SPREAD + DUR + 120;
  const STEP = 3;
  const GRAVITY = 220;
  const PINK = [255, 79, 163];
  let busy = false;

  function stored() {
    try {
      return window.localStorage.getItem(KEY);
    } catch {
      return null;
    }
  }

  function store(value) {
    try {
      window.localStorage.setItem(KEY, value);
    } catch {
      // the choice is only lost
    }
  }

  function labels() {
    const folded = side.classList.contains('collapsed');
    const label = folded ? 'Déplier le panneau' : 'Replier le panneau';
    btn.setAttribute('aria-expanded', folded ? 'false' : 'true');
    btn.setAttribute('title', label);
    btn.setAttribute('aria-label', label);
  }

  function sound(name) {
    const s = window.zelkSound;
    if (s && typeof s.play === 'function') s.play(name);
  }

  // Theme colours, read once per property for one animation, so a theme
  // chosen meanwhile colours the next one.
  function palette() {
    const root = getComputedStyle(document.documentElement);
    const cache = new Map();
    const rgb = (prop) => {
      if (cache.has(prop)) return cache.get(prop);
      let hex = root.getPropertyValue(prop).trim().replace(/^#/, '');
      if (/^[0-9a-f]{3}$/i.test(hex)) hex = hex.replace(/./g, '$&$&');
      const m = /^[0-9a-f]{6}/i.exec(hex);
      const value = m ? [0, 2, 4].map((i) => parseInt(m[0].slice(i, i + 2), 16)) : PINK;
      cache.set(prop, value);
      return value;
    };
    const rgba = (prop, a) => {
      const c = Array.isArray(prop) ? prop : rgb(prop);
      return `rgba(${c[0]},${c[1]},${c[2]},${a})`;
    };
    return { rgb, rgba };
  }

  // The pieces that move: the brand row, the tabs and the version line, when displayed.
  function pieces() {
    if (!fold) return [];
    return Array.from(fold.querySelectorAll('.brand, .tab, .zelk-version')).filter((el) => el.getClientRects().length > 0);
  }

  function makeCanvas() {
    const c = document.createElement('canvas');
    c.className = 'side-lava';
    const w = Math.max(240, side.clientWidth);
    const h = side.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    c.style.left = '0px';
    c.style.top = side.scrollTop + 'px';
    c.style.width = w + 'px';
    c.style.height = h + 'px';
    c.width = Math.ceil(w * ratio);
    c.height = Math.ceil(h * ratio);
    side.append(c);
    const ctx = c.getContext('2d');
    if (ctx) ctx.scale(ratio, ratio);
    return { el: c, ctx, w, h };
  }

  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const glow = (px, colour) => `drop-shadow(0 0 ${px}px ${colour})`;
  const NO_GLOW = 'drop-shadow(0 0 0px rgba(0,0,0,0))';

  async function foldAway() {
    const col = palette();
    const sparkColours = [1, 2, 3, 4, 5, 6].map((i) => col.rgb('--lava-' + i));
    sound('fold');
    const sr = side.getBoundingClientRect();
    const lr = btn.getBoundingClientRect();
    const L = { x: lr.left + lr.width / 2 - sr.left, y: lr.top + lr.height / 2 - sr.top };
    const list = pieces().map((el) => {
      const r = el.getBoundingClientRect();
      return { el, r, cx: r.left + r.width / 2 - sr.left, cy: r.top + r.height / 2 - sr.top };
    });
    const far = Math.max(1, ...list.map((p) => Math.hypot(L.x - p.cx, L.y - p.cy)));
    const sparks = [];
    const anims = [];
    const canvas = makeCanvas();
    try {
      for (const p of list) {
        const dx = L.x - p.cx;
        const dy = L.y - p.cy;
        const d = Math.hypot(dx, dy);
        const s = Math.min(70, 0.35 * d);
        const px = d > 0 ? (-dy / d) * s : 0;
        const py = d > 0 ? (dx / d) * s : 0;
        const delay = (d / far) * SPREAD;
        const count = Math.round(Math.min(26, 6 + (p.r.width * p.r.height) / 900));
        for (let i = 0; i < count; i++) {
          const x = p.r.left - sr.left + Math.random() * p.r.width;
          const y = p.r.top - sr.top + Math.random() * p.r.height;
          sparks.push({
            r0: Math.hypot(x - L.x, y - L.y), a0: Math.atan2(y - L.y, x - L.x),
            start: delay + 60 + Math.random() * 260, life: 380 + Math.random() * 320,
            turn: 2 + Math.random() * 2.5, width: 0.8 + Math.random() * 1.8,
            colour: sparkColours[Math.floor(Math.random() * sparkColours.length)],
          });
        }
        const at = (k, side_) => `translate(${dx * k + px * side_}px, ${dy * k + py * side_}px)`;
        anims.push(p.el.animate([
          { offset: 0, transform: 'translate(0px, 0px) rotate(0deg) scale(1, 1)', opacity: 1, filter: 'blur(0px) brightness(1) saturate(1)' },
          { offset: 0.3, transform: `${at(0.1, 0.45)} rotate(-10deg) scale(0.88, 1.12)`, opacity: 1, filter: 'blur(0.2px) brightness(1.15) saturate(1)' },
          { offset: 0.65, transform: `${at(0.5, 0.65)} rotate(-55deg) scale(0.45, 0.8)`, opacity: 0.9, filter: 'blur(0.8px) brightness(1.6) saturate(1.6)' },
          { offset: 1, transform: `translate(${dx}px, ${dy}px) rotate(-140deg) scale(0.02, 0.05)`, opacity: 0, filter: 'blur(3px) brightness(2.2) saturate(2)' },
        ], { duration: DUR, delay, easing: 'cubic-bezier(.5,0,.85,.45)', fill: 'forwards' }));
      }
      btn.animate([
        { offset: 0, transform: 'rotate(0deg) scale(1)', filter: NO_GLOW },
        { offset: 0.6, transform: 'rotate(-200deg) scale(1.18)', filter: glow(16, col.rgba('--lava-3', 0.9)) },
        { offset: 0.88, transform: 'rotate(-330deg) scale(0.92)', filter: glow(22, col.rgba('--lava-5', 0.9)) },
        { offset: 1, transform: 'rotate(-360deg) scale(1)', filter: NO_GLOW },
      ], { duration: TOTAL, easing: 'cubic-bezier(.4,0,.3,1)' });

      const ctx = canvas.ctx;
      const t0 = performance.now();
      for (let now = t0; now - t0 < TOTAL; now = await frame()) {
        if (!ctx) continue;
        const t = now - t0;
        ctx.clearRect(0, 0, canvas.w, canvas.h);
        const swirl = Math.sin(Math.min(1, t / TOTAL) * Math.PI);
        const g = ctx.createRadialGradient(L.x, L.y, 0, L.x, L.y, 70);
        g.addColorStop(0, col.rgba('--lava-5', 0.45 * swirl));
        g.addColorStop(0.4, col.rgba('--lava-3', 0.25 * swirl));
        g.addColorStop(1, col.rgba('--lava-1', 0));
        ctx.fillStyle = g;
        ctx.fillRect(L.x - 70, L.y - 70, 140, 140);
        ctx.globalCompositeOperation = 'lighter';
        ctx.lineCap = 'round';
        const point = (sp, q) => {
          const a = sp.a0 + q * sp.turn;
          const r = sp.r0 * Math.pow(1 - q, 1.6);
          return [L.x + Math.cos(a) * r, L.y + Math.sin(a) * r];
        };
        for (const sp of sparks) {
          const e = (t - sp.start) / sp.life;
          if (!(e > 0 && e < 1)) continue;
          const q = e * e;
          const [x1, y1] = point(sp, Math.max(0, q - 0.08));
          const [x2, y2] = point(sp, q);
          ctx.strokeStyle = col.rgba(sp.colour, Math.min(1, 4 * e) * (1 - 0.6 * e));
          ctx.lineWidth = sp.width * (1 - 0.6 * q);
          ctx.beginPath();
          ctx.moveTo(x1, y1);
          ctx.lineTo(x2, y2);
          ctx.stroke();
        }
        ctx.globalCompositeOperation = 'source-over';
      }
      side.classList.add('collapsed');
    } finally {
      // Back to their normal state, unseen once the part is folded away.
      for (const a of anims) a.cancel();
      canvas.el.remove();
    }
  }

  // A random profile over the width, one value per `step` px, smoothly joined.
  function profile(w, step) {
    const v = Array.from({ length: Math.ceil(w / step) + 2 }, () => Math.random());
    return (x) => {
      const i = Math.min(v.length - 2, Math.max(0, Math.floor(x / step)));
      const f = Math.min(1, Math.max(0, x / step - i));
      const s = f * f * (3 - 2 * f);
      return v[i] + (v[i + 1] - v[i]) * s;
    };
  }

  function heat(el) {
    const a = el.animate([
      { offset: 0, opacity: 0, transform: 'translateY(-6px) scale(0.97)', filter: 'brightness(2.4) sepia(1) saturate(5) hue-rotate(-25deg) blur(2px)' },
      { offset: 0.35, opacity: 1, transform: 'translateY(1px) scale(1.01)', filter: 'brightness(1.7) sepia(0.7) saturate(3) hue-rotate(-20deg) blur(0.4px)' },
      { offset: 1, opacity: 1, transform: 'translateY(0px) scale(1)', filter: 'brightness(1) sepia(0) saturate(1) hue-rotate(0deg) blur(0px)' },
    ], { duration: 650, easing: 'cubic-bezier(.2,.7,.3,1)' });
    const done = () => {
      el.style.opacity = '';
      a.cancel();
    };
    a.onfinish = done;
    a.oncancel = () => { el.style.opacity = ''; };
  }

  function widthSettled() {
    return new Promise((resolve) => {
      let timer = 0;
      const end = (e) => {
        if (e && e.target !== side) return;
        side.removeEventListener('transitionend', end);
        clearTimeout(timer);
        resolve();
      };
      side.addEventListener('transitionend', end);
      timer = setTimeout(end, 450);
    });
  }

  async function pourOut() {
    const col = palette();
    sound('unfold');
    const target = fold || side;
    target.style.clipPath = 'polygon(0px 0px, 0px 0px, 0px 0px)';
    side.classList.remove('collapsed');
    const moving = pieces();
    for (const el of moving) el.style.opacity = '0';
    const heated = new Set();
    const heatOnce = (el) => {
      if (heated.has(el)) return;
      heated.add(el);
      heat(el);
    };
    btn.animate([
      { offset: 0, transform: 'scale(1, 1)', filter: NO_GLOW },
      { offset: 0.25, transform: 'scale(1.12, 0.9)', filter: glow(20, col.rgba('--lava-5', 0.95)) },
      { offset: 0.55, transform: 'scale(0.96, 1.06)', filter: glow(10, col.rgba('--lava-3', 0.6)) },
      { offset: 1, transform: 'scale(1, 1)', filter: NO_GLOW },
    ], { duration: 1100, easing: 'ease-out' });
    let canvas = null;
    try {
      await widthSettled();
      await frame();
      const fr = target.getBoundingClientRect();
      const sr = side.getBoundingClientRect();
      const lr = btn.getBoundingClientRect();
      const w = fr.width;
      const h = fr.height;
      const x0 = lr.left + lr.width / 2 - fr.left;
      const y0 = lr.bottom - 6 - fr.top;
      const tongue = profile(w, 22);
      const swell = profile(w, 90);
      const cols = [];
      for (let x = 0; x < w; x += STEP) cols.push(x);
      if (cols.length === 0 || cols[cols.length - 1] !== w) cols.push(w);
      const wait = [];
      const fall = [];
      for (const x of cols) {
        const drip = Math.min(1, 0.7 * Math.pow(tongue(x), 3) + 0.3 * swell(x));
        wait.push(0.12 * Math.abs(x - x0) / Math.max(1, w) + 0.11 * (1 - drip));
        fall.push(0.95 - 0.08 * drip);
      }
      const lastEnd = Math.max(...cols.map((x, i) => wait[i] + fall[i]));
      const marks = moving.map((el) => {
        const r = el.getBoundingClientRect();
        const c = Math.round((r.left + r.width / 2 - fr.left) / STEP);
        return { el, col: Math.min(cols.length - 1, Math.max(0, c)), trigger: r.top - fr.top + 0.6 * r.height };
      });
      const front = (i, t) => {
        if (t < wait[i]) return null;
        const e = Math.min(1, (t - wait[i]) / fall[i]);
        return y0 + (h + 50 - y0) * (0.2 * e + 0.8 * e * e);
      };
      canvas = makeCanvas();
      const ctx = canvas.ctx;
      const ox = fr.left - sr.left;
      const oy = fr.top - sr.top;
      const bands = [[70, '--lava-dusk', 0.18], [46, '--lava-1', 0.22], [28, '--lava-3', 0.42], [14, '--lava-ember', 0.65], [6, '--lava-glow', 0.85]];
      const embers = [];
      const t0 = performance.now();
      let before = t0;
      for (let now = t0; ; now = await frame()) {
        const t = (now - t0) / 1000;
        const dt = Math.min(0.05, Math.max(0, (now - before) / 1000));
        before = now;
        const depth = cols.map((x, i) => front(i, t));
        const pts = cols.map((x, i) => `${x}px ${Math.max(0, depth[i] === null ? 0 : depth[i])}px`).reverse();
        target.style.clipPath = `polygon(0px 0px, ${w}px 0px, ${pts.join(', ')})`;
        for (const m of marks) {
          const d = depth[m.col];
          if (d !== null && d >= m.trigger) heatOnce(m.el);
        }
        if (ctx) {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.clearRect(0, 0, canvas.el.width, canvas.el.height);
          const ratio = canvas.el.width / canvas.w;
          ctx.setTransform(ratio, 0, 0, ratio, ratio * ox, ratio * oy);
          ctx.lineJoin = 'round';
          ctx.lineCap = 'round';
          // Runs of neighbouring columns whose front is in view.
          const runs = [];
          let run = null;
          depth.forEach((d, i) => {
            if (d !== null && d >= 0 && d <= h + 60) {
              if (!run) { run = []; runs.push(run); }
              run.push(i);
            } else run = null;
          });
          for (const r of runs) {
            for (const [thick, prop, alpha] of bands) {
              ctx.beginPath();
              r.forEach((i, k) => (k ? ctx.lineTo(cols[i], depth[i]) : ctx.moveTo(cols[i], depth[i])));
              for (let k = r.length - 1; k >= 0; k--) ctx.lineTo(cols[r[k]], depth[r[k]] - thick);
              ctx.closePath();
              ctx.fillStyle = col.rgba(prop, alpha);
              ctx.fill();
            }
            const line = () => {
              ctx.beginPath();
              r.forEach((i, k) => (k ? ctx.lineTo(cols[i], depth[i]) : ctx.moveTo(cols[i], depth[i])));
              ctx.stroke();
            };
            ctx.shadowBlur = 18;
            ctx.shadowColor = col.rgba('--lava-3', 1);
            ctx.lineWidth = 4;
            ctx.strokeStyle = col.rgba('--lava-hot', 1);
            line();
            ctx.shadowBlur = 0;
            ctx.shadowColor = 'rgba(0,0,0,0)';
            ctx.lineWidth = 1.5;
            ctx.strokeStyle = col.rgba('--lava-core', 1);
            line();
          }
          // Drops where a column hangs below its neighbours.
          for (let i = 3; i < cols.length - 3; i++) {
            const d = depth[i];
            const a = depth[i - 3];
            const b = depth[i + 3];
            if (d === null || a === null || b === null || d < 0 || d > h + 20) continue;
            if (!(d > a + 6 && d > b + 6)) continue;
            if ((depth[i - 1] !== null && d < depth[i - 1]) || (depth[i + 1] !== null && d < depth[i + 1])) continue;
            const r = 3.2 + Math.min(3, (d - Math.min(a, b)) / 25);
            const y = d + 1;
            const g = ctx.createRadialGradient(cols[i], y, 0, cols[i], y, r + 3);
            g.addColorStop(0, col.rgba('--lava-core', 1));
            g.addColorStop(0.45, col.rgba('--lava-hot', 1));
            g.addColorStop(1, col.rgba('--lava-3', 0));
            ctx.fillStyle = g;
            ctx.beginPath();
            ctx.arc(cols[i], y, r + 3, 0, Math.PI * 2);
            ctx.fill();
          }
          if (t < lastEnd - 0.1) {
            for (let k = 0; k < 3; k++) {
              const i = Math.floor(Math.random() * cols.length);
              const d = depth[i];
              if (d === null || d < 0 || d > h) continue;
              embers.push({ x: cols[i], y: d, vx: (Math.random() * 2 - 1) * 20, vy: -(20 + Math.random() * 60),
                life: 0.35 + Math.random() * 0.4, size: 0.8 + Math.random() * 1.6, age: 0 });
            }
          }
          ctx.globalCompositeOperation = 'lighter';
          for (let k = embers.length - 1; k >= 0; k--) {
            const e = embers[k];
            e.age += dt;
            if (e.age >= e.life) { embers.splice(k, 1); continue; }
            e.vy += GRAVITY * dt;
            e.x += e.vx * dt;
            e.y += e.vy * dt;
            const life = 1 - e.age / e.life;
            const prop = life > 0.6 ? '--lava-spark' : life > 0.3 ? '--lava-5' : '--lava-3';
            ctx.fillStyle = col.rgba(prop, life);
            ctx.beginPath();
            ctx.arc(e.x, e.y, e.size * (0.5 + 0.5 * life), 0, Math.PI * 2);
            ctx.fill();
          }
          ctx.globalCompositeOperation = 'source-over';
        } else {
          embers.length = 0;
        }
        if (t >= lastEnd && embers.length === 0) break;
      }
    } finally {
      // Every piece ends visible, also those no front reached.
      for (const el of moving) heatOnce(el);
      target.style.clipPath = '';
      if (canvas) {
        const c = canvas.el;
        const a = c.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 200, fill: 'forwards' });
        setTimeout(() => c.remove(), 200);
        a.onfinish = () => c.remove();
      }
    }
  }

  // At once: the page may already have been laid out open, and the panel's
  // width transition must not play at load.
  if (stored() === 'folded') {
    side.style.transition = 'none';
    side.classList.add('collapsed');
    void side.offsetWidth;
    side.style.transition = '';
  }
  labels();

  btn.addEventListener('click', () => {
    if (busy) return;
    busy = true;
    side.classList.add('moving');
    const folding = !side.classList.contains('collapsed');
    let run;
    // The stored choice and the labels follow the class actually set, also
    // when an animation failed halfway.
    try {
      run = folding ? foldAway() : pourOut();
    } catch (e) {
      run = Promise.reject(e);
    }
    Promise.resolve(run)
      .catch(() => {})
      .then(() => {
        store(side.classList.contains('collapsed') ? 'folded' : 'open');
        if (fold) fold.style.clipPath = '';
        side.classList.remove('moving');
        busy = false;
        labels();
      });
  });
})();
