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
    const rgba = (prop, alpha) => {
      const c = Array.isArray(prop) ? prop : rgb(prop);
      return `rgba(${c[0]},${c[1]},${c[2]},${alpha})`;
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
    const logo = { x: lr.left + lr.width / 2 - sr.left, y: lr.top + lr.height / 2 - sr.top };
    const list = pieces().map((el) => {
      const r = el.getBoundingClientRect();
      return { el, r, cx: r.left + r.width / 2 - sr.left, cy: r.top + r.height / 2 - sr.top };
    });
    const far = Math.max(1, ...list.map((place) => Math.hypot(logo.x - place.cx, logo.y - place.cy)));
    const sparks = [];
    const anims = [];
    const canvas = makeCanvas();
    try {
      for (const place of list) {
        const dx = logo.x - place.cx;
        const dy = logo.y - place.cy;
        const d = Math.hypot(dx, dy);
        const s = Math.min(70, 0.35 * d);
        const px = d > 0 ? (-dy / d) * s : 0;
        const py = d > 0 ? (dx / d) * s : 0;
        const delay = (d / far) * SPREAD;
        const count = Math.round(Math.min(26, 6 + (place.r.width * place.r.height) / 900));
        for (let i = 0; i < count; i++) {
          const x = place.r.left - sr.left + Math.random() * place.r.width;
          const y = place.r.top - sr.top + Math.random() * place.r.height;
          sparks.push({
            r0: Math.hypot(x - logo.x, y - logo.y), a0: Math.atan2(y - logo.y, x - logo.x),
            start: delay + 60 + Math.random() * 260, life: 380 + Math.random() * 320,
            turn: 2 + Math.random() * 2.5, width: 0.8 + Math.random() * 1.8,
            colour: sparkColours[Math.floor(Math.random() * sparkColours.length)],
          });
        }
        const at = (share, across) => `translate(${dx * share + px * across}px, ${dy * share + py * across}px)`;
        anims.push(place.el.animate([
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
        const g = ctx.createRadialGradient(logo.x, logo.y, 0, logo.x, logo.y, 70);
        g.addColorStop(0, col.rgba('--lava-5', 0.45 * swirl));
        g.addColorStop(0.4, col.rgba('--lava-3', 0.25 * swirl));
        g.addColorStop(1, col.rgba('--lava-1', 0));
        ctx.fillStyle = g;
        ctx.fillRect(logo.x - 70, logo.y - 70, 140, 140);
        ctx.globalCompositeOperation = 'lighter';
        ctx.lineCap = 'round';
        const point = (spark, progress) => {
          const a = spark.a0 + progress * spark.turn;
          const r = spark.r0 * Math.pow(1 - progress, 1.6);
          return [logo.x + Math.cos(a) * r, logo.y + Math.sin(a) * r];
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
  function profile(width, step) {
    const v = Array.from({ length: Math.ceil(width / step) + 2 }, () => Math.random());
    return (at) => {
      const i = Math.min(v.length - 2, Math.max(0, Math.floor(at / step)));
      const f = Math.min(1, Math.max(0, at / step - i));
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
      const end = (event) => {
        if (event && event.target !== side) return;
        side.removeEventListener('transitionend', end);
        clearTimeout(timer);
        resolve();
      };
      side.addEventListener('transitionend', end);
      timer = setTimeout(end, 450);
    });
  }

  // The lava's fronts: a column every STEP px across the part's width, each
  // starting once the flow from the logo reaches it and falling to below the
  // part; under a tongue of the flow a column starts earlier and falls faster.
  // `depthAt(i, seconds)` is column i's depth that long after the start, null
  // before it starts.
  function lavaFronts(width, height, fromX, fromY) {
    const tongue = profile(width, 22);
    const swell = profile(width, 90);
    const cols = [];
    for (let x = 0; x < width; x += STEP) cols.push(x);
    if (cols.length === 0 || cols[cols.length - 1] !== width) cols.push(width);
    const wait = [];
    const fall = [];
    for (const x of cols) {
      const drip = Math.min(1, 0.7 * Math.pow(tongue(x), 3) + 0.3 * swell(x));
      wait.push(0.12 * Math.abs(x - fromX) / Math.max(1, width) + 0.11 * (1 - drip));
      fall.push(0.95 - 0.08 * drip);
    }
    const lastEnd = Math.max(...cols.map((column, i) => wait[i] + fall[i]));
    const depthAt = (i, seconds) => {
      if (seconds < wait[i]) return null;
      const done = Math.min(1, (seconds - wait[i]) / fall[i]);
      return fromY + (height + 50 - fromY) * (0.2 * done + 0.8 * done * done);
    };
    return { cols, lastEnd, depthAt };
  }

  // Where each piece heats up: its column, and the depth the front must reach
  // there (six tenths down the piece).
  function heatMarks(moving, part, cols) {
    return moving.map((piece) => {
      const r = piece.getBoundingClientRect();
      const col = Math.round((r.left + r.width / 2 - part.left) / STEP);
      return { piece, col: Math.min(cols.length - 1, Math.max(0, col)), trigger: r.top - part.top + 0.6 * r.height };
    });
  }

  // The part shows above the front only.
  function clipAbove(target, width, cols, depth) {
    const points = cols.map((left, i) => `${left}px ${Math.max(0, depth[i] === null ? 0 : depth[i])}px`).reverse();
    target.style.clipPath = `polygon(0px 0px, ${width}px 0px, ${points.join(', ')})`;
  }

  // Runs of neighbouring columns whose front is in view.
  function frontRuns(depth, height) {
    const runs = [];
    let run = null;
    depth.forEach((front, i) => {
      if (front !== null && front >= 0 && front <= height + 60) {
        if (!run) { run = []; runs.push(run); }
        run.push(i);
      } else run = null;
    });
    return runs;
  }

  // Above the front, from the widest and faintest: its thickness, colour and alpha.
  const BANDS = [[70, '--lava-dusk', 0.18], [46, '--lava-1', 0.22], [28, '--lava-3', 0.42], [14, '--lava-ember', 0.65], [6, '--lava-glow', 0.85]];

  // Each run's glowing bands, then its hot edge with a glow and its core line.
  function drawBands(ctx, col, runs, cols, depth) {
    for (const run of runs) {
      for (const [thick, prop, alpha] of BANDS) {
        ctx.beginPath();
        run.forEach((column, place) => (place ? ctx.lineTo(cols[column], depth[column]) : ctx.moveTo(cols[column], depth[column])));
        for (let k = run.length - 1; k >= 0; k--) ctx.lineTo(cols[run[k]], depth[run[k]] - thick);
        ctx.closePath();
        ctx.fillStyle = col.rgba(prop, alpha);
        ctx.fill();
      }
      const line = () => {
        ctx.beginPath();
        run.forEach((column, place) => (place ? ctx.lineTo(cols[column], depth[column]) : ctx.moveTo(cols[column], depth[column])));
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
  }

  // Drops where a column hangs below its neighbours.
  function drawDrops(ctx, col, cols, depth, height) {
    for (let i = 3; i < cols.length - 3; i++) {
      const d = depth[i];
      const left = depth[i - 3];
      const right = depth[i + 3];
      if (d === null || left === null || right === null || d < 0 || d > height + 20) continue;
      if (!(d > left + 6 && d > right + 6)) continue;
      if ((depth[i - 1] !== null && d < depth[i - 1]) || (depth[i + 1] !== null && d < depth[i + 1])) continue;
      const radius = 3.2 + Math.min(3, (d - Math.min(left, right)) / 25);
      const y = d + 1;
      const glow = ctx.createRadialGradient(cols[i], y, 0, cols[i], y, radius + 3);
      glow.addColorStop(0, col.rgba('--lava-core', 1));
      glow.addColorStop(0.45, col.rgba('--lava-hot', 1));
      glow.addColorStop(1, col.rgba('--lava-3', 0));
      ctx.fillStyle = glow;
      ctx.beginPath();
      ctx.arc(cols[i], y, radius + 3, 0, Math.PI * 2);
      ctx.fill();
    }
  }

  // Three new embers at most a frame, thrown up from random columns' fronts.
  function throwEmbers(embers, cols, depth, height) {
    for (let k = 0; k < 3; k++) {
      const i = Math.floor(Math.random() * cols.length);
      const d = depth[i];
      if (d === null || d < 0 || d > height) continue;
      embers.push({ x: cols[i], y: d, vx: (Math.random() * 2 - 1) * 20, vy: -(20 + Math.random() * 60),
        life: 0.35 + Math.random() * 0.4, size: 0.8 + Math.random() * 1.6, age: 0 });
    }
  }

  // Every ember moves under gravity for `dt` seconds, cools and shrinks; a spent one goes.
  function drawEmbers(ctx, col, embers, dt) {
    ctx.globalCompositeOperation = 'lighter';
    for (let k = embers.length - 1; k >= 0; k--) {
      const ember = embers[k];
      ember.age += dt;
      if (ember.age >= ember.life) { embers.splice(k, 1); continue; }
      ember.vy += GRAVITY * dt;
      ember.x += ember.vx * dt;
      ember.y += ember.vy * dt;
      const life = 1 - ember.age / ember.life;
      const prop = life > 0.6 ? '--lava-spark' : life > 0.3 ? '--lava-5' : '--lava-3';
      ctx.fillStyle = col.rgba(prop, life);
      ctx.beginPath();
      ctx.arc(ember.x, ember.y, ember.size * (0.5 + 0.5 * life), 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.globalCompositeOperation = 'source-over';
  }

  // One frame of the lava on the canvas, whose origin is moved to the part's.
  function drawLava(canvas, offset, lava, depth, flowing, dt) {
    const ctx = canvas.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.el.width, canvas.el.height);
    const ratio = canvas.el.width / canvas.w;
    ctx.setTransform(ratio, 0, 0, ratio, ratio * offset.x, ratio * offset.y);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    drawBands(ctx, lava.col, frontRuns(depth, lava.height), lava.cols, depth);
    drawDrops(ctx, lava.col, lava.cols, depth, lava.height);
    if (flowing) throwEmbers(lava.embers, lava.cols, depth, lava.height);
    drawEmbers(ctx, lava.col, lava.embers, dt);
  }

  // The logo swells as the lava leaves it.
  function squashLogo(col) {
    btn.animate([
      { offset: 0, transform: 'scale(1, 1)', filter: NO_GLOW },
      { offset: 0.25, transform: 'scale(1.12, 0.9)', filter: glow(20, col.rgba('--lava-5', 0.95)) },
      { offset: 0.55, transform: 'scale(0.96, 1.06)', filter: glow(10, col.rgba('--lava-3', 0.6)) },
      { offset: 1, transform: 'scale(1, 1)', filter: NO_GLOW },
    ], { duration: 1100, easing: 'ease-out' });
  }

  // The canvas fades out, then goes.
  function fadeAway(canvas) {
    const fading = canvas.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 200, fill: 'forwards' });
    setTimeout(() => canvas.remove(), 200);
    fading.onfinish = () => canvas.remove();
  }

  // Unfolds the panel: hidden at first, the part shows above the lava's fronts
  // as they fall from the logo, each piece heating up when a front reaches it;
  // the lava's bands, drops and embers are drawn on a canvas over the panel.
  async function pourOut() {
    const col = palette();
    sound('unfold');
    const target = fold || side;
    target.style.clipPath = 'polygon(0px 0px, 0px 0px, 0px 0px)';
    side.classList.remove('collapsed');
    const moving = pieces();
    for (const piece of moving) piece.style.opacity = '0';
    const heated = new Set();
    const heatOnce = (piece) => {
      if (heated.has(piece)) return;
      heated.add(piece);
      heat(piece);
    };
    squashLogo(col);
    let canvas = null;
    try {
      await widthSettled();
      await frame();
      const part = target.getBoundingClientRect();
      const sr = side.getBoundingClientRect();
      const lr = btn.getBoundingClientRect();
      const flow = lavaFronts(part.width, part.height, lr.left + lr.width / 2 - part.left, lr.bottom - 6 - part.top);
      const marks = heatMarks(moving, part, flow.cols);
      canvas = makeCanvas();
      const offset = { x: part.left - sr.left, y: part.top - sr.top };
      const lava = { col, cols: flow.cols, height: part.height, embers: [] };
      const t0 = performance.now();
      let before = t0;
      for (let now = t0; ; now = await frame()) {
        const t = (now - t0) / 1000;
        const dt = Math.min(0.05, Math.max(0, (now - before) / 1000));
        before = now;
        const depth = flow.cols.map((column, i) => flow.depthAt(i, t));
        clipAbove(target, part.width, flow.cols, depth);
        for (const mark of marks) {
          const d = depth[mark.col];
          if (d !== null && d >= mark.trigger) heatOnce(mark.piece);
        }
        if (canvas.ctx) drawLava(canvas, offset, lava, depth, t < flow.lastEnd - 0.1, dt);
        else lava.embers.length = 0;
        if (t >= flow.lastEnd && lava.embers.length === 0) break;
      }
    } finally {
      // Every piece ends visible, also those no front reached.
      for (const piece of moving) heatOnce(piece);
      target.style.clipPath = '';
      if (canvas) fadeAway(canvas.el);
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
    } catch (error) {
      run = Promise.reject(error);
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
