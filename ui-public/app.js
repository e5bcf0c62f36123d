// Zelk's main page: the frame, the page-wide state, the helpers every screen
// shares, the start-up steps and the screens. French texts are written here as
// literals; the translation engine translates them when they enter the document.
'use strict';

const TABS = [
  ['home', 'Accueil', 'var(--tab-home)', 'house'],
  ['library', 'Bibliothèque', 'var(--tab-library)', 'library-big'],
  ['achievements', 'Succès', 'var(--tab-achievements)', 'trophy'],
  ['profile', 'Profil', 'var(--tab-profile)', 'user-round'],
];
const BOTTOM_TABS = [
  ['launcher', 'Paramètres', 'var(--tab-launcher)', 'settings'],
];

const state = { tab: 'home', account: { open: false } };

// Without the bridge (the page opened in a plain browser) every command fails
// with this text, so the buttons stay inert and the frame still renders.
const NO_BRIDGE = 'Zelk ne répond pas : cette page est ouverte hors de l’application.';

function shell() {
  const s = window.__ZELK__;
  return s && typeof s === 'object' ? s : null;
}

function invoke(cmd, args) {
  const s = shell();
  if (!s || !s.core || typeof s.core.invoke !== 'function') return Promise.reject(NO_BRIDGE);
  try {
    return Promise.resolve(s.core.invoke(cmd, args));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

function listen(name, handler) {
  const s = shell();
  if (!s || !s.event || typeof s.event.listen !== 'function') return;
  Promise.resolve(s.event.listen(name, handler)).catch(() => {});
}

function el(html) {
  const t = document.createElement('template');
  t.innerHTML = String(html).trim();
  return t.content.firstElementChild;
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

function esc(v) {
  return (v === undefined || v === null ? '' : String(v)).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

// Puts values into a French text at its {0}, {1} … marks, the form the
// translation tables match.
function fmt(text, ...values) {
  return text.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));
}

function locale() {
  return typeof ZELK_LOCALE === 'string' && ZELK_LOCALE ? ZELK_LOCALE : 'fr-FR';
}

function icon(name, size) {
  return typeof zelkIcon === 'function' ? zelkIcon(name, size) : '';
}

function sound(name) {
  if (typeof zelkSound !== 'undefined' && zelkSound && typeof zelkSound.play === 'function') zelkSound.play(name);
}

// A CSS url() of a data text: quotes, backslashes and line breaks are escaped so
// that a cover address can never close the url and add rules of its own.
function cssUrl(u) {
  return 'url("' + String(u).replace(/["\\\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '")';
}

let toastTimer = 0;

function toast(text, err) {
  sound(err ? 'error' : 'success');
  const t = document.getElementById('toast');
  t.textContent = text === undefined || text === null ? '' : String(text);
  t.className = err ? 'show err' : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.className = ''; }, 3500);
}

function call(cmd, args, ok) {
  return invoke(cmd, args).then(
    (reply) => {
      if (ok) toast(ok);
      return reply;
    },
    (e) => {
      toast(errorText(e), true);
      throw e;
    });
}

function refresh() {
  return invoke('library').then(
    (list) => {
      if (Array.isArray(list)) state.library = list;
      else if (!state.library) state.library = [];
    },
    () => { if (!state.library) state.library = []; })
    .then(readLibraryState)
    .then(render);
}

// Whether the library or the play times read as nothing only because their file
// could not be read; the home and library screens then say so, with the paths.
function readLibraryState() {
  return invoke('library_state').then(
    (s) => { state.unread = s && typeof s === 'object' ? s : null; },
    () => { state.unread = null; });
}

const UNREAD_HEADS = { library: 'Ta bibliothèque n’a pas pu être lue', playtime: 'Le temps de jeu n’a pas pu être lu' };

// The note for a file that could not be read, or null when there is none.
function unreadNote(kind) {
  const u = state.unread && state.unread[kind];
  if (!u || typeof u !== 'object' || typeof u.file !== 'string' || u.file === '') return null;
  const copy = typeof u.copy === 'string' && u.copy !== '' ? u.copy : '';
  const moved = copy && u.moved === true;
  let say = 'Zelk ne peut pas ouvrir ce fichier : vérifie ses droits d’accès. Rien n’a été effacé.';
  let where = [['Fichier :', u.file]];
  if (moved) {
    say = 'Le fichier abîmé a été mis de côté : rien n’y a été effacé.';
    where = [['Copie gardée :', copy]];
  } else if (copy) {
    say = 'Le fichier est abîmé. Zelk n’y a rien effacé : il le mettra de côté dès le prochain changement.';
    where = [['Fichier abîmé :', u.file], ['Il sera gardé sous :', copy]];
  }
  return el(`<section class="unread-note" role="alert" data-kind="${esc(kind)}"><h2>${esc(UNREAD_HEADS[kind])}</h2><p>${esc(say)}</p>`
    + where.map(([label, path]) => `<p class="muted small"><span>${esc(label)}</span> <code>${esc(path)}</code></p>`).join('')
    + `</section>`);
}

function render() {
  renderTabs();
  const m = document.getElementById('main');
  m.replaceChildren();
  m.classList.remove('enter');
  void m.offsetWidth;
  m.classList.add('enter');
  const screen = { home, library, achievements, profile, launcher }[state.tab];
  if (typeof screen === 'function') screen(m);
}

function renderTabs() {
  const bar = document.getElementById('tabs');
  bar.replaceChildren();
  for (const t of TABS) {
    if (t[0] === 'profile' && !(state.account && state.account.open === true)) continue;
    bar.append(tabButton(t));
  }
  const bottom = document.getElementById('side-bottom');
  bottom.replaceChildren();
  for (const t of BOTTOM_TABS) bottom.append(tabButton(t));
}

function tabButton([id, label, colour, ico]) {
  const b = el(`<button class="tab${id === state.tab ? ' on' : ''}" data-sound="page">`
    + `<span class="ico" style="color:${colour}">${icon(ico)}</span>${esc(label)}</button>`);
  const n = state.account && state.account.requests;
  if (id === 'profile' && typeof n === 'number' && Number.isFinite(n) && n !== 0) {
    b.append(el(`<span class="badge">${esc(n)}</span>`));
  }
  b.addEventListener('click', () => {
    if (id === state.tab && !(id === 'achievements' && state.achGame)) return;
    if (id === 'achievements') state.achGame = '';
    state.tab = id;
    render();
  });
  return b;
}

function lastGame() {
  const list = state.library;
  if (!Array.isArray(list) || list.length === 0) return null;
  let best = list[0];
  for (const g of list) {
    if ((Number(g && g.last) || 0) > (Number(best && best.last) || 0)) best = g;
  }
  return best;
}

function since(t) {
  if (!t) return 'jamais';
  const d = Date.now() / 1000 - t;
  if (d < 90) return 'à l’instant';
  if (d < 3600) return fmt('il y a {0} min', Math.round(d / 60));
  if (d < 86400) return fmt('il y a {0} h', Math.round(d / 3600));
  if (d < 172800) return 'hier';
  const date = new Date(t * 1000);
  try {
    return dateForm(locale(), 'day-month').format(date);
  } catch (e) {
    return dateForm('fr-FR', 'day-month').format(date);
  }
}

// One date formatter per locale and form, kept: a list of a thousand dates
// would otherwise build a thousand formatters, which is what costs.
const DATE_FORMS = { 'day-month': { day: 'numeric', month: 'long' }, 'day-month-year': { day: 'numeric', month: 'long', year: 'numeric' } };
const dateForms = new Map();

function dateForm(loc, form) {
  const key = loc + ' ' + form;
  let f = dateForms.get(key);
  if (f === undefined) {
    f = new Intl.DateTimeFormat(loc, DATE_FORMS[form]);
    dateForms.set(key, f);
  }
  return f;
}

function playedFor(s) {
  const min = Math.floor((Number(s) || 0) / 60);
  if (min < 1) return '';
  const h = Math.floor(min / 60);
  if (h === 0) return fmt('{0} min de jeu', min);
  if (h < 10 && min % 60 !== 0) return fmt('{0} h {1} min de jeu', h, min % 60);
  return fmt('{0} h de jeu', h);
}

function frMb(mb) {
  if (mb === undefined || mb === null || mb === '') return '—';
  const n = Math.round(Number(mb));
  if (!Number.isFinite(n)) return '—';
  return fmt('{0} Mo', n.toLocaleString(locale()));
}

function initials(name) {
  return String(name === undefined || name === null ? '' : name)
    .split(/\s+/).filter((w) => w !== '').slice(0, 2)
    .map((w) => Array.from(w)[0]).join('').toUpperCase();
}

function coverHtml(g, extra) {
  const cls = extra ? ' ' + esc(extra) : '';
  if (g && g.cover_url) return `<div class="cover${cls}" style="background-image:${esc(cssUrl(g.cover_url))}"></div>`;
  return `<div class="cover cover-blank${cls}"><span data-no-tr>${esc(initials(g && g.name))}</span></div>`;
}

function boxCover(g) {
  if (!g || !g.cover_url) return coverHtml(g);
  const bg = esc(cssUrl(g.cover_url));
  return `<div class="cover cover-fill" style="background-image:${bg}"></div>`
    + `<div class="cover cover-fit" style="background-image:${bg}"></div>`;
}

function ask({ title = '', text = '', detail = '', ok = 'Continuer', danger = false } = {}) {
  return new Promise((resolve) => {
    const yes = danger ? 'btn danger-fill' : 'play small';
    const back = el(`<div class="modal-back" role="presentation">`
      + `<div class="modal" role="alertdialog" aria-modal="true" aria-labelledby="modal-title">`
      + `<h2 id="modal-title">${esc(title)}</h2>`
      + (text ? `<p>${esc(text)}</p>` : '')
      + (detail ? `<code class="modal-detail">${esc(detail)}</code>` : '')
      + `<div class="modal-actions"><button class="btn" data-a="no">Annuler</button>`
      + `<button class="${yes}" data-a="yes">${esc(ok === null ? 'Continuer' : ok)}</button></div>`
      + `</div></div>`);
    const before = document.activeElement;
    let answered = false;
    const answer = (value) => {
      if (answered) return;
      answered = true;
      document.removeEventListener('keydown', onKey, true);
      back.classList.add('leaving');
      setTimeout(() => back.remove(), 140);
      if (before && typeof before.focus === 'function' && document.contains(before)) before.focus();
      resolve(value);
    };
    // In a dangerous dialog Enter is left to the focused button, so a removal is
    // never confirmed by Enter alone.
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        answer(false);
      } else if (e.key === 'Enter' && !danger) {
        e.preventDefault();
        answer(true);
      }
    };
    back.addEventListener('mousedown', (e) => { if (e.target === back) answer(false); });
    back.querySelector('[data-a="no"]').addEventListener('click', () => answer(false));
    back.querySelector('[data-a="yes"]').addEventListener('click', () => answer(true));
    document.addEventListener('keydown', onKey, true);
    document.body.append(back);
    back.querySelector(danger ? '[data-a="no"]' : '[data-a="yes"]').focus();
  });
}

// ---- The banner's motion and the blurred cover behind it ----
// A frame of this page costs a software renderer tens of milliseconds, so the
// banner's gradient drifts from one timer a few times a second (0 % → 100 % →
// 0 % across 18 s, each half eased in and out), only while a banner is shown and
// the window can be seen; the cover behind a banner is blurred once into a small
// picture rather than by a filter at every paint.
const DRIFT_PERIOD = 18000;
const DRIFT_STEP = 250;
let driftTimer = 0;

// CSS's ease-in-out, cubic-bezier(.42, 0, .58, 1), at x in [0, 1].
function easeInOut(x) {
  const curve = (t, a, b) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (curve(mid, 0.42, 0.58) < x) lo = mid; else hi = mid;
  }
  return curve((lo + hi) / 2, 0, 1);
}

function driftAt(ms) {
  const phase = (ms % DRIFT_PERIOD) / DRIFT_PERIOD;
  return phase < 0.5 ? 100 * easeInOut(phase * 2) : 100 * (1 - easeInOut(phase * 2 - 1));
}

const windowSeen = () => !document.documentElement.classList.contains('unseen');

function driftStep() {
  const banners = document.querySelectorAll('.hero');
  if (!banners.length || !windowSeen()) {
    clearInterval(driftTimer);
    driftTimer = 0;
    return;
  }
  const at = driftAt(performance.now()).toFixed(2) + '% 50%';
  for (const b of banners) b.style.backgroundPosition = at;
}

// Called for each banner built; one timer moves them all.
function drift(banner) {
  banner.style.backgroundPosition = driftAt(performance.now()).toFixed(2) + '% 50%';
  if (!driftTimer && windowSeen()) driftTimer = setInterval(driftStep, DRIFT_STEP);
}

addEventListener('zelk-seen', () => {
  if (windowSeen() && document.querySelector('.hero')) drift(document.querySelector('.hero'));
  else driftStep();
});

// The cover as the banner's layer shows it (40 px beyond the element on every
// side, covering), blurred 40 px and saturated 1.2×, drawn at an eighth of its
// size: three box blurs make the gaussian, outside the layer is transparent.
const BLUR_SCALE = 8;
const blurred = new Map();

function blurPicture(img, w, h) {
  const cw = Math.max(1, Math.round(w / BLUR_SCALE));
  const ch = Math.max(1, Math.round(h / BLUR_SCALE));
  const c = document.createElement('canvas');
  c.width = cw;
  c.height = ch;
  const g = c.getContext('2d');
  const k = Math.max(cw / img.naturalWidth, ch / img.naturalHeight);
  g.drawImage(img, (cw - img.naturalWidth * k) / 2, (ch - img.naturalHeight * k) / 2, img.naturalWidth * k, img.naturalHeight * k);
  const data = g.getImageData(0, 0, cw, ch);
  const px = new Float32Array(cw * ch * 4);
  for (let i = 0; i < px.length; i += 4) {
    const a = data.data[i + 3] / 255;
    px[i] = data.data[i] * a; px[i + 1] = data.data[i + 1] * a; px[i + 2] = data.data[i + 2] * a; px[i + 3] = a * 255;
  }
  const box = (r, along, across, stride, step) => {
    const line = new Float32Array(along * 4);
    for (let j = 0; j < across; j++) {
      for (let i = 0; i < along; i++) for (let q = 0; q < 4; q++) line[i * 4 + q] = px[j * stride + i * step + q];
      for (let i = 0; i < along; i++) {
        for (let q = 0; q < 4; q++) {
          let sum = 0;
          for (let d = -r; d <= r; d++) { const n = i + d; if (n >= 0 && n < along) sum += line[n * 4 + q]; }
          px[j * stride + i * step + q] = sum / (2 * r + 1);
        }
      }
    }
  };
  // Three passes of radii 5, 4, 5 give a gaussian of σ ≈ 5.2 px here: 40 px at full size.
  for (const r of [5, 4, 5]) {
    box(r, cw, ch, cw * 4, 4);
    box(r, ch, cw, 4, cw * 4);
  }
  const s = 1.2;
  const m = [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
  for (let i = 0; i < px.length; i += 4) {
    const a = px[i + 3];
    const [r, gr, b] = [px[i], px[i + 1], px[i + 2]];
    const un = a > 0 ? 255 / a : 0;
    data.data[i] = (m[0] * r + m[1] * gr + m[2] * b) * un;
    data.data[i + 1] = (m[3] * r + m[4] * gr + m[5] * b) * un;
    data.data[i + 2] = (m[6] * r + m[7] * gr + m[8] * b) * un;
    data.data[i + 3] = a;
  }
  g.putImageData(data, 0, 0);
  return c.toDataURL('image/png');
}

// Gives the element's layer (its ::before) the blurred cover once the screen has
// painted; an element no longer shown, or a cover that does not load, gets none.
function blurBehind(target, url) {
  requestAnimationFrame(() => setTimeout(() => {
    if (!target.isConnected || !target.offsetWidth) return;
    const w = target.offsetWidth + 80;
    const h = target.offsetHeight + 80;
    const key = `${w}x${h} ${url}`;
    const done = (pic) => target.style.setProperty('--art-soft', cssUrl(pic));
    if (blurred.has(key)) return done(blurred.get(key));
    const img = new Image();
    // A picture of its own, not the one the banner shows: WebKit decodes that one
    // for the screen apart from its load, and a canvas given a picture it is
    // still decoding draws nothing (a blank blur). The canvas waits for its decoding.
    img.src = url + (url.includes('?') ? '&' : '?') + 'blur';
    img.decode().then(() => {
      let pic;
      try { pic = blurPicture(img, w, h); } catch (e) { return; }
      if (blurred.size > 16) blurred.clear();
      blurred.set(key, pic);
      done(pic);
    }, () => {});
  }, 0));
}

// Home: the game started last, put forward with its Play button; a welcome
// when the library is empty.
function home(m) {
  const g = lastGame();
  const play = unreadNote('playtime');
  if (play) m.append(play);
  // An unreadable library is no empty one: no welcome over the user's games.
  const unread = g ? null : unreadNote('library');
  if (unread) {
    m.prepend(unread);
    return;
  }
  if (!g) {
    const hero = el(`<section class="hero hero-game"><div class="hero-body">`
      + `<div class="kicker">Bienvenue</div><h1>Zelk</h1>`
      + `<p class="lead hero-line">Ajoute tes jeux à la bibliothèque : ils se lancent d’ici, avec leurs succès.</p>`
      + `<div class="hero-actions"><button class="play" data-sound="">${icon('plus', 20)}\u00a0 Ajouter un jeu</button></div>`
      + `</div></section>`);
    hero.querySelector('.play').addEventListener('click', () => {
      // Until the library screen brings its add-a-game dialog, its tab is shown.
      if (typeof addGame === 'function') {
        addGame();
        return;
      }
      state.tab = 'library';
      render();
    });
    m.append(hero);
    drift(hero);
    return;
  }
  const found = g.found !== false;
  const played = playedFor(g.seconds);
  const hero = el(`<section class="hero hero-game">${coverHtml(g, 'hero-cover')}<div class="hero-body">`
    + `<div class="kicker">Dernier jeu lancé · ${esc(since(g.last))}</div>`
    + `<h1 data-no-tr>${esc(g.name)}</h1>`
    + `<p class="lead hero-line">${found ? 'Prêt à jouer' : 'Programme introuvable'}${played ? ' · ' + esc(played) : ''}</p>`
    + `<div class="hero-actions"><button class="play" data-sound="launch"${found ? '' : ' disabled'}>▶\u00a0 Jouer</button></div>`
    + `</div></section>`);
  if (g.cover_url) hero.style.setProperty('--art', cssUrl(g.cover_url));
  hero.querySelector('.play').addEventListener('click', () => {
    call('start_game', { id: g.id }, fmt('{0} se lance.', g.name)).then(refresh, () => {});
  });
  m.append(hero);
  drift(hero);
  if (g.cover_url) blurBehind(hero, g.cover_url);
}

// ---- Library and achievements screens: the game shelf, the add-a-game and
// store search dialogs, the achievements overview and detail ----

// A text that leaves the page (a dialog title) is translated before it goes.
function shelfT(text) {
  return typeof zelkT === 'function' ? zelkT(text) : text;
}

// The first n characters of a text, never cutting a character in two.
function cutChars(text, n) {
  return Array.from(String(text)).slice(0, n).join('');
}

// Icons of cards that come by the thousand: a slot in the markup, filled with a
// copy of one parsed drawing, since parsing each drawing anew is what costs.
const iconNodes = new Map();

function iconSlot(name, size) {
  return `<i data-ico="${esc(name)}" data-px="${Number(size) || 18}"></i>`;
}

function fillIcons(root) {
  for (const slot of root.querySelectorAll('i[data-ico]')) {
    const key = slot.getAttribute('data-ico') + ' ' + slot.getAttribute('data-px');
    let node = iconNodes.get(key);
    if (node === undefined) {
      const t = document.createElement('template');
      t.innerHTML = icon(slot.getAttribute('data-ico'), Number(slot.getAttribute('data-px')));
      node = t.content.firstElementChild || document.createTextNode('');
      iconNodes.set(key, node);
    }
    slot.replaceWith(node.cloneNode(true));
  }
  return root;
}

// Builds a long list in slices: the first at once, each next one once a frame
// has been drawn, so the first screenful shows without waiting for the
// thousandth item and nothing queued ahead of it holds that frame back. A
// slice stops once its block has left the document (a newer render).
function inSlices(block, count, first, step, build) {
  let done = Math.min(count, first);
  build(0, done);
  const later = () => requestAnimationFrame(() => setTimeout(next, 0));
  const next = () => {
    if (done >= count || !block.isConnected) return;
    const end = Math.min(count, done + step);
    build(done, end);
    done = end;
    later();
  };
  if (done < count) later();
}

// Width over height of each cover picture, measured once per picture: the
// shelf is rebuilt at every render and must not decode every cover again.
const coverRatios = new Map();

function coverRatio(url) {
  let p = coverRatios.get(url);
  if (!p) {
    p = new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalHeight > 0 ? img.naturalWidth / img.naturalHeight : 0);
      img.onerror = () => resolve(0);
      img.src = url;
    });
    if (coverRatios.size >= 2000) coverRatios.clear();
    coverRatios.set(url, p);
  }
  return p;
}

// The box follows its picture's proportion, between 2:3 and 1:1; a picture
// that does not load keeps the sheet's 3:4.
function shapeBox(card, url) {
  coverRatio(url).then((r) => {
    if (r > 0 && Number.isFinite(r)) card.style.aspectRatio = String(Math.min(1, Math.max(2 / 3, r)));
  });
}

// A box's picture is fetched, drawn and measured once the box comes near the
// view: a shelf of a thousand games must not fetch and decode a thousand
// pictures before the first screenful, nor keep them all.
let coverWatch = null;
const coverOf = new WeakMap();

// A new watch for a new shelf; the boxes of the one before go with it.
function watchCovers() {
  if (coverWatch) coverWatch.disconnect();
  coverWatch = null;
}

function fitBox(card, url) {
  if (typeof url !== 'string' || url === '') return;
  coverOf.set(card, url);
  if (typeof IntersectionObserver !== 'function') {
    nearBox(card);
    return;
  }
  if (!coverWatch) {
    coverWatch = new IntersectionObserver((seen, watch) => {
      for (const e of seen) {
        if (!e.isIntersecting) continue;
        watch.unobserve(e.target);
        nearBox(e.target);
      }
    }, { root: document.getElementById('main'), rootMargin: '100% 0px' });
  }
  coverWatch.observe(card);
}

// The sheet holds a box's pictures back until it is marked near (an attribute,
// so the box's classes keep saying only what it shows).
function nearBox(card) {
  card.dataset.near = '';
  shapeBox(card, coverOf.get(card));
}

// A game drawn as a boxed case: the front with the cover and whatever the
// caller puts over it, the spine with the name, the empty back and top.
function boxHtml(g, front, label, extra) {
  return `<div class="game-card game-box${extra || ''}" tabindex="0" role="button" aria-label="${esc(label)}">`
    + `<div class="box3d"><div class="box-front">${boxCover(g)}<div class="game-shade"></div><div class="box-sheen"></div>${front}</div>`
    + `<div class="box-spine" aria-hidden="true"><span class="spine-band"></span>`
    + `<span class="spine-name" data-no-tr>${esc(g.name)}</span><img class="spine-logo" src="logo.svg" alt="" width="15" height="15"></div>`
    + `<div class="box-back" aria-hidden="true"></div><div class="box-top" aria-hidden="true"></div></div></div>`;
}

function library(m) {
  const head = el(`<div class="page-head"><div><h1>Bibliothèque</h1>`
    + `<p class="lead">Tes jeux, chacun lancé avec son propre programme. Le trophée d’une jaquette ouvre ses succès.</p></div>`
    + `<button class="play small add-top" data-sound="">${icon('plus', 18)}Ajouter un jeu</button></div>`);
  head.querySelector('button').addEventListener('click', () => addGame());
  const list = Array.isArray(state.library) ? state.library.filter((g) => g && typeof g === 'object') : [];
  // An unreadable library is told in place of an empty shelf.
  const unread = list.length ? null : unreadNote('library');
  const notes = [unread, unreadNote('playtime')].filter(Boolean);
  if (unread) {
    m.append(head, ...notes);
    return;
  }
  watchCovers();
  const latest = lastGame();
  // The shelf is markup parsed a slice at a time, and the grid answers for
  // every card: a thousand games cost a few parses and two listeners.
  const grid = el('<div class="games"></div>');
  const add = el(`<button class="game-card game-add" data-sound="">${icon('plus', 34)}<span>Ajouter un jeu</span></button>`);
  grid.append(add);
  const games = new Map();
  inSlices(grid, list.length, 60, 470, (from, to) => {
    const t = document.createElement('template');
    t.innerHTML = list.slice(from, to).map((g) => gameCardHtml(g, g === latest)).join('');
    const boxes = Array.from(fillIcons(t.content).children);
    boxes.forEach((box, i) => {
      games.set(box, list[from + i]);
      fitBox(box, list[from + i].cover_url);
    });
    add.before(t.content);
  });
  grid.addEventListener('click', (e) => {
    const target = e.target instanceof Element ? e.target : null;
    const card = target && target.closest('.game-card');
    if (!card || card.parentElement !== grid) return;
    if (card.classList.contains('game-add')) {
      addGame();
      return;
    }
    const g = games.get(card);
    if (!g) return;
    const tool = target.closest('.ach-badge, [data-t]');
    if (tool && tool.classList.contains('ach-badge')) {
      state.achGame = g.id;
      state.tab = 'achievements';
      render();
    } else if (tool && tool.dataset.t === 'cover') changeCover(g);
    else if (tool && tool.dataset.t === 'remove') removeGame(g);
    else if (!target.closest('.game-tools')) startGame(g);
  });
  grid.addEventListener('keydown', (e) => {
    const g = e.key === 'Enter' ? games.get(e.target) : undefined;
    if (!g) return;
    e.preventDefault();
    startGame(g);
  });
  m.append(head, ...notes, grid);
}

// Markup of one game's box on the shelf; the grid holds its handlers.
function gameCardHtml(g, latest) {
  const found = g.found !== false;
  const a = Array.isArray(g.achievements) && g.achievements.length >= 2 ? g.achievements : null;
  const last = Number(g.last) || 0;
  let status = found ? (last ? since(last) : 'jamais lancé') : 'programme introuvable';
  if (latest && last) status = fmt('Dernier lancé · {0}', status);
  const played = playedFor(g.seconds);
  const front = `<div class="game-tools">`
    + `<button class="icon-btn" data-t="cover" title="Changer la couverture" aria-label="Changer la couverture">${iconSlot('image', 16)}</button>`
    + `<button class="icon-btn danger" data-t="remove" data-sound="" title="Retirer de la bibliothèque" aria-label="Retirer de la bibliothèque">${iconSlot('trash', 16)}</button></div>`
    + `<div class="game-info">`
    + (a ? `<button class="ach-badge" data-sound="page" title="Voir ses succès">${iconSlot('trophy', 14)}${esc(Number(a[0]) || 0)}/${esc(Number(a[1]) || 0)}</button>` : '')
    + `<strong data-no-tr>${esc(g.name)}</strong><span class="muted small">${esc(status)}</span>`
    + (played ? `<span class="muted small">${esc(played)}</span>` : '')
    + `</div><div class="game-play" aria-hidden="true">${iconSlot('play', 22)}</div>`;
  return boxHtml(g, front, g.name, found ? '' : ' missing');
}

function startGame(g) {
  sound('launch');
  if (g.found === false) {
    toast('Programme introuvable : retire le jeu et ajoute-le de nouveau.', true);
    return;
  }
  call('start_game', { id: g.id }, fmt('{0} se lance.', g.name)).then(refresh, () => {});
}

function changeCover(g) {
  call('pick_file', { kind: 'image', title: shelfT('La couverture du jeu') })
    .then((path) => {
      if (typeof path !== 'string' || path === '') return null;
      return call('set_game_cover', { id: g.id, cover: path }, 'Couverture changée.').then(refresh);
    })
    .catch(() => {});
}

function removeGame(g) {
  ask({
    title: fmt('Retirer {0} ?', g.name),
    text: 'Il quitte la bibliothèque de Zelk. Le jeu lui-même reste installé.',
    ok: 'Retirer',
    danger: true,
  }).then((yes) => {
    if (!yes) return null;
    sound('remove');
    return call('remove_game', { id: g.id }).then(refresh);
  }).catch(() => {});
}

let dialogIds = 0;

// Closes a dialog of this screen: the fade, then the backdrop's removal.
function closeBack(back) {
  back.classList.add('leaving');
  setTimeout(() => back.remove(), 140);
}

function addGame() {
  sound('click');
  const sel = { exe: '', cover: '', app: null };
  let guess = '';
  let open = true;
  const id = 'add-title-' + ++dialogIds;
  const back = el(`<div class="modal-back" role="presentation">`
    + `<div class="modal add-modal" role="dialog" aria-modal="true" aria-labelledby="${id}">`
    + `<h2 id="${id}">Ajouter un jeu</h2>`
    + `<label class="field"><span>Programme du jeu (.exe, .sh, .AppImage…)</span><span class="pick">`
    + `<span class="pick-name muted" data-f="exe">Aucun choisi</span><button class="btn small" type="button" data-pick="exe">Parcourir…</button></span></label>`
    + `<div class="add-found" hidden><p class="muted small" role="status"></p><button class="btn small" type="button" hidden></button></div>`
    + `<label class="field"><span>Nom</span><input class="text-in" type="text" maxlength="60" placeholder="Le nom affiché sur la carte"></label>`
    + `<label class="field"><span>Couverture <span class="muted">(facultative : image en portrait, comme une jaquette)</span></span><span class="pick">`
    + `<span class="pick-name muted" data-f="cover">Aucune</span><button class="btn small" type="button" data-pick="cover">Parcourir…</button></span></label>`
    + `<div class="modal-actions"><button class="btn" type="button" data-a="no">Annuler</button>`
    + `<button class="play small" type="button" data-a="add" data-sound="">Ajouter</button></div>`
    + `</div></div>`);
  const input = back.querySelector('input');
  const found = back.querySelector('.add-found');
  const status = found.querySelector('p');
  const other = found.querySelector('button');
  const addBtn = back.querySelector('[data-a="add"]');

  const close = () => {
    if (!open) return;
    open = false;
    document.removeEventListener('keydown', onKey, true);
    closeBack(back);
  };
  const onKey = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    close();
  };

  const recognise = (exe) => {
    sel.app = null;
    found.hidden = false;
    status.textContent = 'Recherche du jeu…';
    other.hidden = true;
    invoke('recognise_game', { exe }).then((r) => {
      if (sel.exe !== exe) return;
      const known = r && typeof r === 'object';
      if (known) {
        const name = typeof r.name === 'string' ? r.name : '';
        const count = Number(r.achievements) || 0;
        status.innerHTML = `Reconnu : <strong data-no-tr>${esc(name)}</strong> · `
          + esc(count ? fmt('Succès : {0}', count) : 'Aucun succès pour ce jeu');
        if (name && input.value === guess) {
          guess = cutChars(name, 60);
          input.value = guess;
        }
      } else {
        status.textContent = 'Jeu non reconnu : il se lancera, mais avec les seuls succès de Zelk.';
      }
      other.textContent = known ? 'Ce n’est pas le bon jeu ?' : 'Choisir le jeu';
      other.hidden = false;
    }, () => {
      if (sel.exe !== exe) return;
      status.textContent = 'Steam ne répond pas : Zelk cherchera les succès plus tard.';
      other.textContent = 'Choisir le jeu';
      other.hidden = false;
    });
  };

  const browse = (field) => {
    const exe = field === 'exe';
    call('pick_file', { kind: exe ? 'exe' : 'image', title: shelfT(exe ? 'Le programme du jeu' : 'La couverture du jeu') })
      .then((path) => {
        if (!open || typeof path !== 'string' || path === '') return;
        sel[field] = path;
        const line = back.querySelector(`[data-f="${field}"]`);
        // A file name is the user's own: never translated.
        line.setAttribute('data-no-tr', '');
        line.classList.remove('muted');
        line.textContent = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
        line.title = path;
        if (!exe) return;
        if (input.value.trim() === '' || input.value === guess) {
          const leaf = line.textContent;
          // Every program ending the picker takes, Linux ones too, is no part of the name.
          guess = leaf.replace(/\.(exe|sh|appimage|x86_64|x86|bin)$/i, '').replace(/[-_.]+/g, ' ');
          input.value = guess;
        }
        recognise(path);
      }, () => {});
  };

  back.querySelector('[data-pick="exe"]').addEventListener('click', () => browse('exe'));
  back.querySelector('[data-pick="cover"]').addEventListener('click', () => browse('cover'));
  other.addEventListener('click', () => {
    const exe = sel.exe;
    pickGame(input.value).then((hit) => {
      if (!hit || !open || sel.exe !== exe) return;
      sel.app = hit.app;
      status.innerHTML = `Choisi : <strong data-no-tr>${esc(hit.name)}</strong>`;
      other.textContent = 'Ce n’est pas le bon jeu ?';
      if (input.value === guess) {
        guess = cutChars(hit.name, 60);
        input.value = guess;
      }
    });
  });
  back.querySelector('[data-a="no"]').addEventListener('click', close);
  back.addEventListener('mousedown', (e) => { if (e.target === back) close(); });
  addBtn.addEventListener('click', () => {
    if (!sel.exe) {
      toast('Choisis d’abord le programme du jeu.', true);
      return;
    }
    // One request at a time: a second press while the first is under way
    // would add the game twice.
    addBtn.disabled = true;
    call('add_game', { name: input.value, exe: sel.exe, cover: sel.cover || null, app: sel.app === null ? null : sel.app })
      .then(() => {
        sound('add');
        close();
        refresh();
      }, () => {})
      .then(() => { addBtn.disabled = false; });
  });
  document.addEventListener('keydown', onKey, true);
  document.body.append(back);
  back.querySelector('[data-pick="exe"]').focus();
}

function pickGame(first) {
  return new Promise((resolve) => {
    let counter = 0;
    let open = true;
    const id = 'pick-title-' + ++dialogIds;
    const back = el(`<div class="modal-back" role="presentation">`
      + `<div class="modal add-modal" role="dialog" aria-modal="true" aria-labelledby="${id}">`
      + `<h2 id="${id}">Choisir le jeu</h2><p>Cherche le jeu sur Steam, puis clique sur le bon.</p>`
      + `<form class="pick"><input class="text-in" type="text" maxlength="80" aria-label="Nom du jeu" placeholder="Nom du jeu">`
      + `<button class="btn small" type="submit">Chercher</button></form>`
      + `<div class="offers" role="status"></div>`
      + `<div class="modal-actions"><button class="btn" type="button" data-a="no">Annuler</button></div>`
      + `</div></div>`);
    const input = back.querySelector('input');
    const offers = back.querySelector('.offers');
    const finish = (hit) => {
      if (!open) return;
      open = false;
      window.removeEventListener('keydown', onKey, true);
      closeBack(back);
      resolve(hit);
    };
    // Stopped here, so a dialog beneath (the add dialog) keeps its own Escape.
    const onKey = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    };
    const search = () => {
      const name = input.value;
      if (name.trim() === '') return;
      const mine = ++counter;
      offers.innerHTML = '<p class="muted small">Recherche du jeu…</p>';
      invoke('search_games', { name }).then((r) => r, () => null).then((r) => {
        if (mine !== counter || !open) return;
        offers.replaceChildren();
        if (!Array.isArray(r)) {
          offers.append(el('<p class="muted small">Steam ne répond pas : réessaie plus tard.</p>'));
          return;
        }
        const hits = r.filter((h) => h && typeof h === 'object' && Number.isFinite(h.app) && typeof h.name === 'string');
        if (hits.length === 0) {
          offers.append(el('<p class="muted small">Aucun jeu trouvé.</p>'));
          return;
        }
        for (const h of hits) {
          const b = el(`<button class="btn offer" type="button" data-no-tr>${esc(h.name)}</button>`);
          b.addEventListener('click', () => finish({ app: h.app, name: h.name }));
          offers.append(b);
        }
      });
    };
    back.querySelector('form').addEventListener('submit', (e) => {
      e.preventDefault();
      search();
    });
    back.querySelector('[data-a="no"]').addEventListener('click', () => finish(null));
    back.addEventListener('mousedown', (e) => { if (e.target === back) finish(null); });
    input.value = first === undefined || first === null ? '' : String(first);
    window.addEventListener('keydown', onKey, true);
    document.body.append(back);
    input.focus();
    search();
  });
}

function chooseGame(g) {
  return pickGame(g.name).then((hit) => {
    if (!hit) return null;
    return call('choose_game', { id: g.id, app: hit.app }, 'Jeu choisi : ses succès arrivent.');
  }).catch(() => {});
}

// A record of the achievements reply with every field in its expected type, so
// that a reply missing optional fields still draws.
function achItem(it) {
  const o = it && typeof it === 'object' ? it : {};
  const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  return {
    id: num(o.id),
    name: o.name === undefined || o.name === null ? '' : String(o.name),
    desc: o.desc === undefined || o.desc === null ? '' : String(o.desc),
    score: num(o.score),
    secret: o.secret === true,
    pct: Math.min(100, Math.max(0, num(o.pct))),
    unlocked_at: num(o.unlocked_at),
    icon_url: typeof o.icon_url === 'string' && o.icon_url !== '' ? o.icon_url : null,
    mark: typeof o.mark === 'string' && o.mark !== '' ? o.mark : null,
  };
}

// The item lists are made ready when first read: the overview of a thousand
// games reads none but those of the cases it draws.
function achRecord(r) {
  const o = r && typeof r === 'object' ? r : {};
  const list = (v) => {
    let done = null;
    return () => done || (done = Array.isArray(v) ? v.map(achItem) : []);
  };
  const items = list(o.items);
  const zelk = list(o.zelk);
  const num = (v, dflt) => (Number.isFinite(Number(v)) && v !== null && v !== '' ? Number(v) : dflt());
  const got = () => items().filter((i) => i.unlocked_at !== 0);
  const rec = {
    id: o.id === undefined || o.id === null ? '' : String(o.id),
    name: o.name === undefined || o.name === null ? '' : String(o.name),
    cover_url: typeof o.cover_url === 'string' && o.cover_url !== '' ? o.cover_url : null,
    unlocked: num(o.unlocked, () => got().length),
    total: num(o.total, () => items().length),
    score: num(o.score, () => got().reduce((s, i) => s + i.score, 0)),
    score_total: num(o.score_total, () => items().reduce((s, i) => s + i.score, 0)),
    last: num(o.last, () => got().reduce((s, i) => Math.max(s, i.unlocked_at), 0)),
    followed: o.followed !== false,
    choosable: o.choosable === true,
  };
  Object.defineProperty(rec, 'items', { get: items, enumerable: true });
  Object.defineProperty(rec, 'zelk', { get: zelk, enumerable: true });
  rec.seconds = num(o.seconds, () => 0);
  return rec;
}

// The program's own achievements for one game, in the shape of its record.
function zelkSet(g) {
  const items = Array.isArray(g.zelk) ? g.zelk : [];
  const got = items.filter((i) => i.unlocked_at);
  return Object.assign({}, g, {
    items,
    unlocked: got.length,
    total: items.length,
    score: got.reduce((s, i) => s + (Number(i.score) || 0), 0),
    score_total: items.reduce((s, i) => s + (Number(i.score) || 0), 0),
    last: got.reduce((s, i) => Math.max(s, Number(i.unlocked_at) || 0), 0),
  });
}

function achPct(g) {
  return g.total ? Math.round(g.unlocked / g.total * 100) : 0;
}

function caseBar(g) {
  return `<span class="ach-bar thin case-bar"><span style="width:${achPct(g)}%"></span></span>`;
}

function caseEl(g, info, label) {
  const card = fillIcons(el(boxHtml(g, `<div class="game-info">${info}</div>`, label === undefined || label === null ? g.name : label, '')));
  fitBox(card, g.cover_url);
  return card;
}

function achievements(m) {
  const head = el(`<div class="page-head"><div><h1>Succès</h1>`
    + `<p class="lead">Ce que tu as débloqué dans chaque jeu. Un nouveau succès s’affiche aussi par-dessus le jeu, au moment où tu le débloques.</p></div>`
    + `<button class="btn add-top" data-sound="">${icon('bell', 16)} Tester la notification</button></div>`);
  head.querySelector('button').addEventListener('click', () => { call('test_notice', {}).catch(() => {}); });
  const body = el('<div class="ach-page"><p class="muted">Lecture…</p></div>');
  m.append(head, body);
  invoke('achievements').then((reply) => {
    if (state.tab !== 'achievements') return;
    body.replaceChildren();
    const list = (Array.isArray(reply) ? reply : []).map(achRecord);
    const all = list.find((r) => r.id === '@zelk') || null;
    const games = list.filter((r) => r.id !== '@zelk');
    const f = state.achGame === '@zelk' ? all : (state.achGame ? games.find((r) => r.id === state.achGame) : null);
    if (f) achDetail(body, f, f === all);
    else achOverview(body, all, games);
  }, (e) => {
    body.replaceChildren(el(`<p class="muted">${esc(errorText(e))}</p>`));
  });
}

function openDetail(id) {
  sound('page');
  state.achGame = id;
  state.achSet = '';
  render();
}

function achOverview(body, all, games) {
  if (all) {
    const played = playedFor(all.seconds);
    const b = el(`<button class="card ach-all" data-sound=""><img src="logo.svg" alt="" width="56" height="56">`
      + `<span class="ach-all-body"><strong>Succès Zelk</strong>`
      + `<span class="muted small">Tous tes jeux comptent, d’où qu’ils viennent.</span>${caseBar(all).replace(' case-bar', '')}`
      + `<span class="muted small">${all.unlocked}/${all.total} · ${all.score} / ${all.score_total} G${played ? ' · ' + esc(played) : ''}</span>`
      + `</span></button>`);
    b.addEventListener('click', () => openDetail('@zelk'));
    body.append(b);
  }
  if (games.length === 0) {
    body.append(el(`<div class="card ach-empty">${icon('trophy', 28)}<strong>Aucun jeu avec des succès pour l’instant</strong>`
      + `<span class="muted">Ajoute un jeu à la bibliothèque : Zelk le reconnaît à son programme et va chercher ses succès.</span></div>`));
    return;
  }
  // Built like the library's shelf: markup a slice at a time, the first screenful
  // at once, and the grid answering for every card.
  const grid = el('<div class="games"></div>');
  const order = games.slice().sort((a, b) => b.last - a.last);
  const cards = new Map();
  inSlices(grid, order.length, 60, 470, (from, to) => {
    const t = document.createElement('template');
    t.innerHTML = order.slice(from, to).map(achCaseHtml).join('');
    Array.from(fillIcons(t.content).children).forEach((card, i) => {
      cards.set(card, order[from + i]);
      fitBox(card, order[from + i].cover_url);
    });
    grid.append(t.content);
  });
  grid.addEventListener('click', (e) => {
    const card = e.target instanceof Element ? e.target.closest('.game-box') : null;
    const g = card && card.parentElement === grid ? cards.get(card) : undefined;
    if (g) openDetail(g.id);
  });
  grid.addEventListener('keydown', (e) => {
    const g = e.key === 'Enter' ? cards.get(e.target) : undefined;
    if (!g) return;
    e.preventDefault();
    openDetail(g.id);
  });
  body.append(grid);
}

// Markup of one game's case on the overview, with its shown set.
function achCaseHtml(g) {
  const own = g.total !== 0;
  const s = own ? g : zelkSet(g);
  const info = `<span class="ach-badge">${iconSlot('trophy', 14)}${own ? '' : '<span data-no-tr>Zelk</span> '}${s.unlocked}/${s.total}</span>`
    + `<strong data-no-tr>${esc(g.name)}</strong>${caseBar(s)}`
    + `<span class="muted small">${s.score_total ? `${s.score} / ${s.score_total} G` : achPct(s) + ' %'}</span>`;
  return boxHtml(g, `<div class="game-info">${info}</div>`, g.name + ' · Voir ses succès', '');
}

function segHtml(rows, current) {
  return `<div class="seg" role="tablist">` + rows.map(([id, label, count]) => {
    const on = id === current;
    return `<button class="seg-btn${on ? ' on' : ''}" role="tab" aria-selected="${on}" data-sound="page" data-id="${id}">`
      + `${label} <span class="muted small">${count}</span></button>`;
  }).join('') + `</div>`;
}

function achDetail(body, f, isAll) {
  const own = !isAll && f.total !== 0;
  const mine = isAll || !own || state.achSet === 'zelk';
  const top = el(`<div class="ach-top"><button class="btn ach-back" data-sound="page">${icon('arrow-left', 16)} Tous les jeux</button></div>`);
  top.querySelector('.ach-back').addEventListener('click', () => {
    state.achGame = '';
    render();
  });
  if (own && f.choosable) {
    const b = el('<button class="btn">Ce n’est pas le bon jeu ?</button>');
    b.addEventListener('click', () => chooseGame(f));
    top.append(b);
  }
  body.append(top);
  const z = isAll ? f : zelkSet(f);
  if (own) {
    const seg = el(segHtml([
      ['game', 'Succès du jeu', `${f.unlocked}/${f.total}`],
      ['zelk', 'Succès Zelk', `${z.unlocked}/${z.total}`],
    ], mine ? 'zelk' : 'game'));
    for (const b of seg.querySelectorAll('.seg-btn')) {
      b.addEventListener('click', () => {
        if (b.classList.contains('on')) return;
        state.achSet = b.dataset.id;
        render();
      });
    }
    body.append(seg);
  } else if (!isAll && f.choosable) {
    const row = el(`<div class="ach-top"><span class="muted">Pas de succès trouvés pour ce jeu.</span><button class="btn small">Choisir le jeu</button></div>`);
    row.querySelector('button').addEventListener('click', () => chooseGame(f));
    body.append(row);
  }

  const g = mine && !isAll ? z : f;
  const pct = achPct(g);
  const played = mine ? playedFor(g.seconds) : '';
  const sum = el(`<div class="ach-sum">${isAll ? '<img class="ach-logo" src="logo.svg" alt="">' : coverHtml(f, 'ach-cover')}`
    + `<div class="ach-sum-body"><div class="kicker"${isAll ? '' : ' data-no-tr'}>${isAll ? 'Succès Zelk' : esc(f.name)}</div>`
    + `<div class="ach-big"><strong>${g.unlocked}</strong><span>${esc(fmt('/ {0} succès', g.total))}</span></div>`
    + `<div class="ach-bar" role="progressbar" aria-valuemin="0" aria-valuemax="${g.total}" aria-valuenow="${g.unlocked}" aria-label="Succès débloqués">`
    + `<span style="width:${pct}%"></span></div>`
    + `<span class="muted small">${pct} %${g.score_total ? ` · ${g.score} / ${g.score_total} G` : ''}`
    + (g.last ? `<span> · ${esc(fmt('dernier {0}', since(g.last)))}</span>` : '')
    + (played ? `<span> · ${esc(played)}</span>` : '')
    + `</span></div></div>`);
  if (g.cover_url) sum.style.setProperty('--art', cssUrl(g.cover_url));
  body.append(sum);
  if (g.cover_url) blurBehind(sum, g.cover_url);

  if (mine) body.append(el('<p class="muted small">Zelk mesure ton temps de jeu tant qu’il est ouvert, sans rien modifier dans les jeux.</p>'));
  else if (!g.followed) body.append(el('<p class="muted small">Cette copie ne vient pas de Steam : Zelk affiche les succès du jeu, mais ne peut pas savoir lesquels tu as débloqués.</p>'));

  if (!['all', 'done', 'todo'].includes(state.achFilter)) state.achFilter = 'all';
  const filter = el(segHtml([
    ['all', 'Tous', g.total],
    ['done', 'Débloqués', g.unlocked],
    ['todo', 'À débloquer', g.total - g.unlocked],
  ], state.achFilter));
  body.append(filter);
  let grid = achGrid(g, false);
  body.append(grid);
  for (const b of filter.querySelectorAll('.seg-btn')) {
    b.addEventListener('click', () => {
      if (b.dataset.id === state.achFilter) return;
      state.achFilter = b.dataset.id;
      for (const o of filter.querySelectorAll('.seg-btn')) {
        const on = o === b;
        o.classList.toggle('on', on);
        o.setAttribute('aria-selected', String(on));
      }
      const next = achGrid(g, true);
      grid.replaceWith(next);
      grid = next;
    });
  }
}

function achDate(t) {
  const d = new Date(t * 1000);
  try {
    return dateForm(locale(), 'day-month-year').format(d);
  } catch (e) {
    return dateForm('fr-FR', 'day-month-year').format(d);
  }
}

// An unlocked item's mark, or the trophy when it has none or names no icon we draw.
function markIcon(mark) {
  const known = typeof ZELK_ICONS === 'object' && ZELK_ICONS !== null && Object.prototype.hasOwnProperty.call(ZELK_ICONS, mark);
  return mark && known ? mark : 'trophy';
}

function achGrid(g, still) {
  const grid = document.createElement('div');
  grid.className = still ? 'ach-grid still' : 'ach-grid';
  const filter = state.achFilter;
  const items = (Array.isArray(g.items) ? g.items : []).filter((i) => (filter === 'done' ? i.unlocked_at : filter === 'todo' ? !i.unlocked_at : true));
  items.sort((a, b) => (!a.unlocked_at - !b.unlocked_at) || (b.unlocked_at - a.unlocked_at) || (b.pct - a.pct) || (a.id - b.id));
  if (items.length === 0) {
    grid.append(el(`<p class="muted">${filter === 'done' ? 'Aucun succès débloqué pour l’instant.' : 'Tout est débloqué. Bravo !'}</p>`));
    return grid;
  }
  const card = (it, i) => {
    const done = it.unlocked_at !== 0;
    const hidden = it.secret && !done;
    const pic = done && it.icon_url
      ? `<div class="ach-pic" style="background-image:${esc(cssUrl(it.icon_url))}"></div>`
      : `<div class="ach-pic ach-mark">${iconSlot(done ? markIcon(it.mark) : 'lock', 22)}</div>`;
    let foot = '';
    if (done) foot = `<span class="ach-when">${esc(fmt('Débloqué le {0}', achDate(it.unlocked_at)))}</span>`;
    else if (it.pct > 0) {
      foot = `<span class="ach-prog"><span class="ach-bar thin"><span style="width:${it.pct}%"></span></span>`
        + `<span class="muted small">${esc(it.pct)} %</span></span>`;
    }
    return `<div class="ach${done ? ' done' : ''}" style="--i:${Math.min(i, 20)}">${pic}<div class="ach-txt">`
      + (hidden
        ? `<strong>Succès secret</strong><span class="muted small">Continue l’histoire pour le découvrir.</span>`
        : `<strong>${esc(it.name)}</strong><span class="muted small">${esc(it.desc)}</span>`)
      + `${foot}</div>${it.score ? `<span class="ach-score">${esc(it.score)} G</span>` : ''}</div>`;
  };
  // One markup text per slice: thousands of cards stay a few parses.
  inSlices(grid, items.length, 60, 1000, (from, to) => {
    let html = '';
    for (let i = from; i < to; i++) html += card(items[i], i);
    const t = document.createElement('template');
    t.innerHTML = html;
    grid.append(fillIcons(t.content));
  });
  return grid;
}

// ---- Settings, profile and update panel screens: the launcher settings with
// Discord and the themes, the account's own profile, friends and member pages,
// the update panel ----

// What the native side stores when nothing is stored yet; a reply that lacks a
// key takes it from here, since every save must carry all eight keys.
const LAUNCHER_DEFAULTS = {
  intro: true, sounds: true, notice_place: 'right', notice_size: 'medium',
  hover: true, discord: false, discord_app: '', theme: 'zelk',
};

const NOTICE_PLACES = [
  ['top-left', 'En haut à gauche'], ['top', 'En haut au centre'], ['top-right', 'En haut à droite'],
  ['left', 'À gauche au milieu'], ['right', 'À droite au milieu'],
  ['bottom-left', 'En bas à gauche'], ['bottom', 'En bas au centre'], ['bottom-right', 'En bas à droite'],
];
const NOTICE_SIZES = [['small', 'Petite'], ['medium', 'Moyenne'], ['large', 'Grande']];

// Status of the Discord presence -> pill class and text.
const DISCORD_STATES = {
  off: ['', 'Désactivé.'],
  no_id: ['ko', 'Il manque l’ID de l’application Discord (ci-dessous).'],
  no_discord: ['ko', 'Discord n’est pas ouvert sur ce PC : Zelk réessaie toutes les 15 secondes.'],
  refused: ['ko', 'Discord refuse cet ID : vérifie que c’est bien l’« Application ID » de ton application.'],
  ready: ['ok', 'Connecté à Discord. Rien n’est affiché tant qu’aucun jeu ne tourne.'],
  showing: ['ok', 'Connecté : ton jeu est affiché sur ton profil Discord.'],
};

// The native side runs commands side by side, so two saves sent at once may
// land in either order and an older record could undo a newer change. Saves
// therefore leave one after the other, each with the whole record as it stood
// at its change; a failed one shows its toast and the next goes on.
let launcherChain = Promise.resolve();

// Queues a step behind the saves already sent; the promise of its own outcome.
function inLauncherChain(step) {
  const done = launcherChain.then(step);
  launcherChain = done.catch(() => {});
  return done;
}

function saveLauncher(l, after) {
  if (typeof zelkSound !== 'undefined' && zelkSound && typeof zelkSound.set === 'function') zelkSound.set(l);
  const settings = JSON.parse(JSON.stringify(l));
  return inLauncherChain(() => call('set_launcher_settings', { settings }).then(after));
}

function settingRow(label, about, control) {
  const row = el(`<div class="row"><div class="txt"><span class="lbl">${esc(label)}</span>`
    + `<span class="about">${esc(about)}</span></div></div>`);
  if (control) row.append(control);
  return row;
}

function switchButton(on, label) {
  const b = el(`<button class="switch${on ? ' on' : ''}" role="switch" aria-checked="${on ? 'true' : 'false'}" data-sound="toggle"><span></span></button>`);
  if (label) b.setAttribute('aria-label', label);
  return b;
}

function setSwitch(b, on) {
  b.classList.toggle('on', on);
  b.setAttribute('aria-checked', on ? 'true' : 'false');
}

function toggle(l, key, label, about, save, changed) {
  const b = switchButton(l[key] === true);
  b.addEventListener('click', () => {
    l[key] = l[key] !== true;
    setSwitch(b, l[key]);
    if (changed) changed(l[key]);
    save(l);
  });
  return settingRow(label, about, b);
}

function choice(l, key, label, about, options, save) {
  const sel = el(`<select aria-label="${esc(label)}">`
    + options.map(([v, t]) => `<option value="${esc(v)}"${v === l[key] ? ' selected' : ''}>${esc(t)}</option>`).join('')
    + `</select>`);
  sel.addEventListener('change', () => {
    l[key] = sel.value;
    sound('toggle');
    save(l);
  });
  return settingRow(label, about, sel);
}

async function launcher(m) {
  const round = launcher.round = (launcher.round || 0) + 1;
  const current = () => round === launcher.round && state.tab === 'launcher';
  m.append(el(`<h1>Paramètres</h1>`),
    el(`<p class="lead">Les réglages de Zelk : démarrage, sons, notification de succès, Discord et mises à jour.</p>`));
  let reply;
  try {
    // A save still on its way would make the read older than the screen's last change.
    await launcherChain;
    reply = await call('launcher_settings');
  } catch (e) {
    return;
  }
  if (!current()) return;
  const l = Object.assign({}, LAUNCHER_DEFAULTS, reply && typeof reply === 'object' ? reply : {});
  const save = (s) => saveLauncher(s).catch(() => {});

  m.append(el(`<h2>Démarrage</h2>`),
    toggle(l, 'intro', 'Animation au démarrage', 'Le logo apparaît en fondu puis coule comme de la lave pour laisser place à la fenêtre (environ 4 secondes, avec son son). Coupe-la si tu veux arriver tout de suite sur l’accueil.', save),
    el(`<h2>Sons</h2>`),
    toggle(l, 'sounds', 'Sons de Zelk', 'Un son pour les clics, les onglets, le lancement d’un jeu, les confirmations et les erreurs. Utile pour savoir sans regarder qu’une action est passée.', save),
    toggle(l, 'hover', 'Son au survol', 'Un son très léger quand le pointeur passe sur un onglet, une carte ou le bouton Jouer. Coupe-le si tu le trouves trop présent.', save),
    el(`<h2>Notification de succès</h2>`),
    choice(l, 'notice_place', 'Emplacement', 'Où elle apparaît sur l’écran principal, par-dessus le jeu.', NOTICE_PLACES, save),
    choice(l, 'notice_size', 'Taille', 'Petite pour la garder discrète, grande pour la voir de loin.', NOTICE_SIZES, save));
  const test = el(`<button class="btn" data-sound="">${icon('bell', 16)} Tester la notification</button>`);
  test.addEventListener('click', () => { call('test_notice').catch(() => {}); });
  m.append(settingRow('Essayer', 'Montre une notification avec ces réglages.', test));

  discordSection(m, l, save);

  m.append(el(`<h2>Mise à jour de Zelk</h2>`));
  await zelkUpdate(m);
  if (!current()) return;

  m.append(el(`<h2>Thème</h2>`));
  let list = [];
  try {
    const r = await call('themes');
    if (Array.isArray(r)) list = r;
  } catch (e) {
    // The toast is shown; the list keeps the stored theme alone.
  }
  if (!current()) return;
  const ids = [];
  for (const t of list) {
    const id = t && typeof t.id === 'string' ? t.id : '';
    if (id && !ids.includes(id)) ids.push(id);
  }
  if (!ids.includes(l.theme)) ids.push(l.theme);
  const themeName = (id) => (id === 'zelk' ? 'Zelk' : id);
  const sel = el(`<select aria-label="Thème">`
    + ids.map((id) => `<option value="${esc(id)}"${id === l.theme ? ' selected' : ''}${id === 'zelk' ? '' : ' data-no-tr'}>${esc(themeName(id))}</option>`).join('')
    + `</select>`);
  sel.addEventListener('change', () => {
    l.theme = sel.value;
    sound('toggle');
    // The sheet is built from the stored settings: applied once its own save has
    // landed, and before the next save leaves, so two quick choices end on the last.
    saveLauncher(l, applyTheme).catch(() => {});
  });
  m.append(settingRow('Thème', 'Les couleurs et la police de Zelk. « Zelk » est le thème d’origine ; les autres arrivent avec les mises à jour ou viennent de ton dossier.', sel));
  const open = el(`<button class="btn">Ouvrir le dossier</button>`);
  open.addEventListener('click', () => {
    call('open', { target: 'themes' })
      .then(() => invoke('themes'))
      .then((r) => {
        if (!Array.isArray(r)) return;
        const have = new Set(Array.from(sel.options, (o) => o.value));
        for (const t of r) {
          const id = t && typeof t.id === 'string' ? t.id : '';
          if (!id || have.has(id)) continue;
          have.add(id);
          sel.append(el(`<option value="${esc(id)}" data-no-tr>${esc(id)}</option>`));
        }
      })
      .catch(() => {});
  });
  m.append(settingRow('Tes thèmes', 'Pour créer tes couleurs : le dossier contient un thème prêt à modifier avec un éditeur de texte, et l’explication. Un thème ne change que les couleurs et la police, même s’il vient de quelqu’un d’autre.', open));
}

function applyTheme() {
  if (typeof zelkTheme === 'undefined' || !zelkTheme || typeof zelkTheme.apply !== 'function') return null;
  return Promise.resolve(zelkTheme.apply()).then((sheet) => {
    if (!sheet || typeof sheet !== 'object') return;
    if (sheet.error) toast(errorText(sheet.error), true);
    else if (Number(sheet.ignored)) toast(fmt('Lignes de ce thème non reconnues, donc ignorées : {0}', Number(sheet.ignored)), true);
  }, () => {});
}

function discordSection(m, l, save) {
  const now = el(`<span class="about now" id="discord-now"></span>`);
  const row = el(`<div class="row"><div class="txt"><span class="lbl">Statut Discord (Rich Presence)</span>`
    + `<span class="about">Pendant que tu joues, ton profil Discord affiche le jeu et le temps de jeu. Tes amis voient à quoi tu joues ; coupe-le si tu préfères rester discret. Discord doit être ouvert sur ce PC.</span>`
    + `</div></div>`);
  row.querySelector('.txt').append(now);
  const sw = switchButton(l.discord === true);
  row.append(sw);
  const field = el(`<input class="text-in" inputmode="numeric" maxlength="24" placeholder="ex. 1234567890123456789" aria-label="ID de l’application Discord">`);
  field.value = typeof l.discord_app === 'string' ? l.discord_app : '';
  const list = el(`<div class="list"></div>`);
  list.append(settingRow('ID de l’application Discord', 'Discord n’affiche un statut qu’au nom d’une application. Crée-la une fois sur https://discord.com/developers/applications (« New Application ») : le nom que tu lui donnes s’affiche en titre (« Joue à … »). Copie ensuite son « Application ID » ici.', field));
  list.hidden = l.discord !== true;
  const later = () => {
    setTimeout(() => discordRefresh(now), 6000);
    setTimeout(() => discordRefresh(now), 12000);
  };
  sw.addEventListener('click', () => {
    l.discord = l.discord !== true;
    setSwitch(sw, l.discord);
    list.hidden = !l.discord;
    save(l);
    later();
  });
  field.addEventListener('change', () => {
    // The native side keeps the first 24 digits; the field shows what is kept.
    const digits = field.value.replace(/[^0-9]/g, '').slice(0, 24);
    field.value = digits;
    l.discord_app = digits;
    save(l);
    later();
  });
  m.append(el(`<h2 data-no-tr>Discord</h2>`), row, list);
  discordRefresh(now);
}

function discordRefresh(now) {
  if (!document.contains(now)) return;
  invoke('discord_state').then((s) => s, () => 'off').then((s) => {
    if (!document.contains(now)) return;
    const status = typeof s === 'string' && s !== '' ? s : 'off';
    const [cls, text] = Object.hasOwn(DISCORD_STATES, status) ? DISCORD_STATES[status] : ['', status];
    now.replaceChildren(el(`<span class="pill${cls ? ' ' + cls : ''}">${esc(text)}</span>`));
  });
}

// Update panel: the installed version, a search on demand, the offer with its
// size and notes, and the install that ends with the program restarting.
function updateNotes(notes) {
  if (!notes || typeof notes !== 'object' || Array.isArray(notes)) return '';
  const tag = typeof ZELK_LOCALE === 'string' && ZELK_LOCALE ? ZELK_LOCALE : '';
  const two = tag ? tag.slice(0, 2) : 'fr';
  for (const key of [tag, two, 'en', 'fr']) {
    if (key && Object.hasOwn(notes, key) && typeof notes[key] === 'string' && notes[key].trim() !== '') return notes[key];
  }
  return '';
}

async function zelkUpdate(m) {
  const line = document.getElementById('zelk-version');
  const version = (line ? line.textContent : '').trim().replace(/^Zelk\s*/, '');
  const row = el(`<div class="row update"><div class="txt"><span class="lbl">Mettre à jour Zelk`
    + (version ? `<span class="badge">${esc(fmt('{0} installée', version))}</span>` : '') + `</span>`
    + `<span class="about">Zelk cherche sa nouvelle version sur son serveur, vérifie qu’elle vient bien de son créateur (signature), puis se ferme et redémarre dessus. Tes jeux et tes réglages ne sont pas touchés.</span>`
    + `<span class="about now" hidden></span></div>`
    + `<div class="actions"><button class="btn">Rechercher une mise à jour</button></div></div>`);
  const txt = row.querySelector('.txt');
  const now = row.querySelector('.now');
  const actions = row.querySelector('.actions');
  const search = actions.querySelector('.btn');
  const show = (cls, text) => {
    now.hidden = false;
    now.replaceChildren(el(`<span class="pill ${cls}">${esc(text)}</span>`));
  };
  const clear = () => {
    for (const e of row.querySelectorAll('.update-install, .update-notes')) e.remove();
  };
  search.addEventListener('click', () => {
    search.disabled = true;
    search.textContent = 'Recherche…';
    clear();
    invoke('update_check').then((offer) => {
      const newer = offer && typeof offer === 'object' ? offer.newer : null;
      if (!newer || typeof newer !== 'object') {
        show('ok', 'Zelk est à jour.');
        return;
      }
      show('ok', fmt('Zelk {0} est disponible ({1}).', newer.version, frMb(Number(newer.size) / 1048576)));
      const notes = updateNotes(newer.notes);
      if (notes) {
        const n = el(`<span class="about update-notes" data-no-tr></span>`);
        n.textContent = notes;
        txt.append(n);
      }
      const install = el(`<button class="play small update-install">Installer et redémarrer</button>`);
      install.addEventListener('click', () => {
        install.disabled = true;
        search.disabled = true;
        install.textContent = 'Téléchargement et vérification…';
        // On success the new version starts and this program ends: nothing to do.
        invoke('update_install').catch((e) => {
          show('ko', errorText(e));
          install.remove();
          search.disabled = false;
        });
      });
      actions.prepend(install);
    }, (e) => {
      show('ko', errorText(e));
    }).then(() => {
      search.disabled = false;
      search.textContent = 'Rechercher une mise à jour';
    });
  });
  m.append(row);
}

// Profile: the sign-in card, the own profile, the friends lists and the page of
// any member, all read from the account server through the `account` command.
const COLOURS = ['violet', 'pink', 'orange', 'lilac', 'gold', 'green', 'coral', 'blue'];
const SHARE = [[0, 'Personne'], [1, 'Mes amis'], [2, 'Tous les membres']];

// Replies of the account server are read defensively: a field of another type
// is taken as missing.
function replyRecord(x) {
  return x && typeof x === 'object' && !Array.isArray(x) ? x : {};
}

function memberList(x) {
  return Array.isArray(x) ? x.filter((v) => v && typeof v === 'object' && !Array.isArray(v)) : [];
}

function replyNumber(x) {
  const n = Number(x);
  return Number.isFinite(n) ? n : 0;
}

function pseudoOf(p) {
  return typeof p.pseudo === 'string' ? p.pseudo : '';
}

function accountDo(action, who, data) {
  const args = { action };
  if (who !== undefined) args.who = who;
  if (data !== undefined) args.data = data;
  return invoke('account', args);
}

function redrawProfile() {
  renderTabs();
  if (state.tab === 'profile') render();
}

async function profile(m) {
  const round = profile.round = (profile.round || 0) + 1;
  const current = () => round === profile.round && state.tab === 'profile';
  const page = el(`<div class="ach-page"></div>`);
  m.append(el(`<h1>Profil</h1>`), page);
  if (!(state.account && state.account.signed_in === true)) {
    signedOut(page);
    return;
  }
  const part = state.profilePart === 'friends' || state.profilePart === 'member' ? state.profilePart : 'me';
  try {
    if (part === 'member') {
      const p = await accountDo('profile', state.member);
      if (!current()) return;
      memberPage(page, replyRecord(p));
      return;
    }
    const me = replyRecord(await accountDo('me'));
    if (!current()) return;
    state.account.requests = Math.max(0, Math.floor(replyNumber(me.requests)));
    renderTabs();
    page.append(partSelector(part, state.account.requests));
    if (part === 'friends') {
      const lists = await accountDo('friends');
      if (!current()) return;
      friendsPage(page, replyRecord(lists));
    } else {
      myProfile(page, me);
    }
  } catch (e) {
    if (!current()) return;
    await profileState();
    if (!current()) return;
    if (state.account.signed_in !== true) {
      toast(errorText(e), true);
      render();
      return;
    }
    const card = el(`<section class="card"><p class="bio">${esc(errorText(e))}</p><div class="hero-actions">`
      + `<button class="btn" data-a="again">Réessayer</button>`
      + (part === 'member' ? `<button class="btn" data-a="back">Retour aux amis</button>` : '')
      + `</div></section>`);
    card.querySelector('[data-a="again"]').addEventListener('click', render);
    const back = card.querySelector('[data-a="back"]');
    if (back) back.addEventListener('click', () => { state.profilePart = 'friends'; render(); });
    page.append(card);
  }
}

function partSelector(part, requests) {
  const seg = el(`<div class="seg" role="tablist" aria-label="Parties du profil"></div>`);
  for (const [id, label, ico] of [['me', 'Mon profil', 'user-round'], ['friends', 'Amis', 'users-round']]) {
    const on = id === part;
    const b = el(`<button class="seg-btn${on ? ' on' : ''}" role="tab" aria-selected="${on ? 'true' : 'false'}" data-sound="page">`
      + `${icon(ico, 16)}${esc(label)}${id === 'friends' && requests ? `<span class="badge">${esc(requests)}</span>` : ''}</button>`);
    b.addEventListener('click', () => {
      if (on) return;
      state.profilePart = id;
      render();
    });
    seg.append(b);
  }
  return seg;
}

function signedOut(page) {
  const card = el(`<section class="card profile-in"><h2>Connecte-toi pour avoir un profil et des amis</h2>`
    + `<p>La connexion se fait dans ton navigateur, sur le site de Zelk : Zelk ne voit jamais ton mot de passe. Un compte n’est pas nécessaire pour la bibliothèque et les succès, et tes temps de jeu ne sont partagés que si tu l’actives.</p>`
    + `</section>`);
  if (state.signingIn) {
    card.append(el(`<p class="muted" role="status">Termine la connexion dans ton navigateur.</p>`));
    const cancel = el(`<div class="hero-actions"><button class="btn">Annuler</button></div>`);
    cancel.querySelector('button').addEventListener('click', () => { call('account_cancel').catch(() => {}); });
    card.append(cancel);
  } else {
    const go = el(`<div class="hero-actions"><button class="play small">Se connecter ou créer un compte</button></div>`);
    go.querySelector('button').addEventListener('click', signIn);
    card.append(go);
  }
  page.append(card);
}

function signIn() {
  state.signingIn = true;
  if (state.tab === 'profile') render();
  invoke('account_sign_in').then((ok) => ok === true, (e) => {
    toast(errorText(e), true);
    return false;
  }).then((ok) => {
    state.signingIn = false;
    return profileState().then(() => {
      if (ok) toast('Zelk est connecté à ton compte.');
      redrawProfile();
    });
  });
}

function avatar(p, extra) {
  const c = Number.isInteger(p.colour) && p.colour >= 0 && p.colour < COLOURS.length ? p.colour : 0;
  const first = Array.from(pseudoOf(p))[0] || '';
  return `<span class="avatar${extra ? ' ' + esc(extra) : ''}" aria-hidden="true" data-no-tr style="--c:var(--${COLOURS[c]})">`
    + `${esc(first.toUpperCase())}</span>`;
}

function presence(p) {
  if (typeof p.playing === 'string' && p.playing !== '') {
    return `<span class="online on">Joue à <b data-no-tr>${esc(p.playing)}</b></span>`;
  }
  if (p.online === null || p.online === undefined) return '';
  return p.online === true ? `<span class="online on">En ligne</span>` : `<span class="online">Hors ligne</span>`;
}

function profileTop(p, line) {
  const bio = typeof p.bio === 'string' ? p.bio : '';
  return el(`<div class="ach-sum">${avatar(p, 'big')}<div class="ach-sum-body">`
    + `<h2 data-no-tr>${esc(pseudoOf(p))}</h2>${line || ''}`
    + (bio ? `<p class="bio" data-no-tr>${esc(bio)}</p>` : '') + `</div></div>`);
}

function profileGames(page, p) {
  if (p.shared !== true) return;
  const stat = (v, label) => `<div class="card stat"><span class="stat-v">${esc(v)}</span><span class="muted">${esc(label)}</span></div>`;
  page.append(el(`<div class="stats">`
    + stat(Math.floor(Math.max(0, replyNumber(p.seconds)) / 3600) + ' h', 'Temps de jeu')
    + stat(replyNumber(p.unlocked), 'Succès débloqués')
    + stat(replyNumber(p.score), 'Points Zelk') + `</div>`));
  const games = memberList(p.games);
  if (games.length === 0) return;
  const list = el(`<div class="list"></div>`);
  games.forEach((g, i) => {
    list.append(el(`<div class="row shared-game" style="--i:${Math.min(i, 20)}"><div class="txt">`
      + `<span class="lbl" data-no-tr>${esc(typeof g.name === 'string' ? g.name : '')}</span>`
      + `<span class="about">${esc(playedFor(replyNumber(g.seconds)))}</span></div>`
      + `<span class="shared-count">${icon('trophy', 13)} ${esc(replyNumber(g.unlocked))}</span></div>`));
  });
  page.append(el(`<h2>Jeux</h2>`), list);
}

function myProfile(page, me) {
  const since = replyNumber(me.since);
  let line = '';
  if (since > 0) {
    const date = new Date(since * 1000);
    let text;
    try {
      text = date.toLocaleDateString(locale());
    } catch (e) {
      text = date.toLocaleDateString('fr-FR');
    }
    line = `<span class="muted">${esc(fmt('Membre depuis le {0}', text))}</span>`;
  }
  page.append(profileTop(me, line));
  profileGames(page, me);

  // Every save sends the four keys, from the profile as read with the one change.
  const colour = Number.isInteger(me.colour) && me.colour >= 0 && me.colour < COLOURS.length ? me.colour : 0;
  const share = Number.isInteger(me.share) && me.share >= 0 && me.share < SHARE.length ? me.share : 0;
  const send = (change) => {
    const data = Object.assign({
      bio: typeof me.bio === 'string' ? me.bio : '', colour: replyNumber(me.colour), share: replyNumber(me.share),
      show_playing: me.show_playing === true,
    }, change);
    accountDo('save', undefined, data).then(() => toast('Profil enregistré.'), (e) => toast(errorText(e), true))
      .then(() => { if (state.tab === 'profile') render(); });
  };

  const form = el(`<form class="row"><div class="txt"><span class="lbl">Quelques mots sur toi</span>`
    + `<span class="about">Visible par les autres membres, comme ton pseudo. 160 caractères au plus.</span>`
    + `<input id="bio" class="text-in" maxlength="160" data-no-tr aria-label="Quelques mots sur toi"></div>`
    + `<button class="btn" type="submit">Enregistrer</button></form>`);
  const bio = form.querySelector('#bio');
  bio.value = typeof me.bio === 'string' ? me.bio : '';
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    send({ bio: bio.value });
  });

  const swatches = el(`<div class="swatches" role="group" aria-label="Couleur"></div>`);
  COLOURS.forEach((name, i) => {
    const b = el(`<button class="swatch${i === colour ? ' on' : ''}" style="--c:var(--${name})" aria-pressed="${i === colour ? 'true' : 'false'}" aria-label="${esc(fmt('Couleur {0}', i + 1))}"></button>`);
    b.addEventListener('click', () => { if (i !== colour) send({ colour: i }); });
    swatches.append(b);
  });
  const colourRow = el(`<div class="row"><div class="txt"><span class="lbl">Couleur</span></div></div>`);
  colourRow.append(swatches);

  const shareLabel = 'Jeux, temps de jeu et succès';
  const sel = el(`<select aria-label="${esc(shareLabel)}">`
    + SHARE.map(([v, t]) => `<option value="${v}"${v === share ? ' selected' : ''}>${esc(t)}</option>`).join('') + `</select>`);
  sel.addEventListener('change', () => { send({ share: Number(sel.value) }); });

  const playingLabel = 'En ligne et jeu en cours';
  const sw = switchButton(me.show_playing === true, playingLabel);
  sw.addEventListener('click', () => { send({ show_playing: me.show_playing !== true }); });

  const acts = el(`<div class="actions"><button class="btn" data-a="site">Ouvrir le site</button>`
    + `<button class="btn" data-a="out">Se déconnecter</button></div>`);
  acts.querySelector('[data-a="site"]').addEventListener('click', () => { call('account_site').catch(() => {}); });
  acts.querySelector('[data-a="out"]').addEventListener('click', () => {
    accountDo('sign_out').catch((e) => toast(errorText(e), true)).then(() => profileState()).then(redrawProfile);
  });

  page.append(el(`<h2>Présentation</h2>`), form, colourRow,
    el(`<h2>Ce que tu partages</h2>`),
    settingRow(shareLabel, 'Qui les voit sur ton profil : le nom de tes jeux, leur temps de jeu et le nombre de succès. « Personne » les efface du serveur.', sel),
    settingRow(playingLabel, 'Tes amis, et eux seuls, voient quand Zelk est ouvert et à quoi tu joues.', sw),
    el(`<h2>Compte</h2>`),
    settingRow('Gérer mon compte', 'Mot de passe, adresse e-mail, appareils connectés, copie de tes données et suppression du compte, dans ton navigateur.', acts));
}

function friendsPage(page, lists) {
  const form = el(`<form class="row"><div class="txt"><span class="lbl">Ajouter un ami</span>`
    + `<span class="about">Demande-lui son pseudo exact. Il devra accepter ta demande.</span></div>`
    + `<input id="friend" class="text-in" maxlength="20" placeholder="Pseudo" autocomplete="off" spellcheck="false" aria-label="Pseudo">`
    + `<button class="btn" type="submit">Chercher</button></form>`);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const who = form.querySelector('#friend').value.trim();
    if (!who) return;
    state.member = who;
    state.profilePart = 'member';
    render();
  });
  page.append(form);

  const section = (title, members, buttons) => {
    if (members.length === 0) return;
    const list = el(`<div class="list"></div>`);
    members.forEach((p, i) => list.append(memberRow(p, buttons(pseudoOf(p)), i)));
    page.append(el(`<h2>${esc(title)}</h2>`), list);
  };
  const friends = memberList(lists.friends);
  section('Demandes reçues', memberList(lists.asking), (who) => [
    friendButton('Accepter', 'ask', who, 'Vous êtes amis.', 'play small'),
    friendButton('Refuser', 'part', who, 'Demande refusée.')]);
  section('Mes amis', friends.filter((p) => p.online === true).concat(friends.filter((p) => p.online !== true)), () => []);
  if (friends.length === 0) {
    page.append(el(`<p class="muted">Pas encore d’amis. Cherche un membre par son pseudo, ou donne-lui le tien.</p>`));
  }
  section('Demandes envoyées', memberList(lists.asked), (who) => [
    friendButton('Annuler la demande', 'part', who, 'Demande annulée.')]);
  const blocked = memberList(lists.blocked);
  if (blocked.length > 0) {
    const list = el(`<div class="list"></div>`);
    blocked.forEach((p, i) => {
      const row = el(`<div class="row member" style="--i:${Math.min(i, 20)}"><span class="member-who">${avatar(p)}`
        + `<span class="lbl" data-no-tr>${esc(pseudoOf(p))}</span></span></div>`);
      row.append(friendButton('Débloquer', 'unblock', pseudoOf(p), 'Membre débloqué.'));
      list.append(row);
    });
    page.append(el(`<h2>Membres bloqués</h2>`), list);
  }
}

function memberRow(p, buttons, i) {
  const row = el(`<div class="row member" style="--i:${Math.min(i || 0, 20)}"><button class="member-who">${avatar(p)}`
    + `<span class="txt"><span class="lbl" data-no-tr>${esc(pseudoOf(p))}</span>${presence(p)}</span></button></div>`);
  row.querySelector('.member-who').addEventListener('click', () => {
    state.member = pseudoOf(p);
    state.profilePart = 'member';
    render();
  });
  if (buttons.length) {
    const acts = el(`<div class="actions"></div>`);
    acts.append(...buttons);
    row.append(acts);
  }
  return row;
}

function friendButton(label, action, who, ok, cls = 'btn') {
  const b = el(`<button class="${esc(cls)}">${esc(label)}</button>`);
  b.addEventListener('click', () => {
    b.disabled = true;
    friendDo(action, who, ok);
  });
  return b;
}

// A button that asks before it runs its action; `before` runs once confirmed.
function confirmedButton(label, action, who, ok, dialog, before) {
  const b = el(`<button class="btn danger">${esc(label)}</button>`);
  b.addEventListener('click', () => {
    ask({ title: dialog[0], text: dialog[1], ok: label, danger: true }).then((yes) => {
      if (!yes) return;
      if (before) before();
      b.disabled = true;
      friendDo(action, who, ok);
    });
  });
  return b;
}

function friendDo(action, who, ok) {
  return accountDo(action, who).then(() => toast(ok), (e) => toast(errorText(e), true))
    .then(() => profileState())
    .then(redrawProfile);
}

function memberPage(page, p) {
  const back = el(`<button class="btn ach-back">${icon('arrow-left', 16)} Amis</button>`);
  back.addEventListener('click', () => {
    state.profilePart = 'friends';
    render();
  });
  const top = el(`<div class="ach-top"></div>`);
  top.append(back);
  page.append(top, profileTop(p, presence(p)));
  const relation = typeof p.relation === 'string' ? p.relation : '';
  const who = pseudoOf(p) || String(state.member || '');
  if (relation !== 'me') {
    const acts = el(`<div class="actions"></div>`);
    if (relation === 'asking') {
      acts.append(friendButton('Accepter', 'ask', who, 'Vous êtes amis.', 'play small'),
        friendButton('Refuser', 'part', who, 'Demande refusée.'));
    } else if (relation === 'asked') {
      acts.append(friendButton('Annuler la demande', 'part', who, 'Demande annulée.'));
    } else if (relation === 'none') {
      acts.append(friendButton('Ajouter en ami', 'ask', who, 'Demande envoyée.', 'play small'));
    } else if (relation === 'friends') {
      acts.append(confirmedButton('Retirer de mes amis', 'part', who, 'Retiré de tes amis.',
        ['Retirer ce membre de tes amis ?', 'Il ne verra plus ce que tu partages avec tes amis. Il n’en est pas averti.']));
    }
    acts.append(confirmedButton('Bloquer', 'block', who, 'Membre bloqué.',
      ['Bloquer ce membre ?', 'Il ne pourra plus voir ton profil ni t’ajouter, et il sera retiré de tes amis. Il n’en est pas averti.'],
      () => { state.profilePart = 'friends'; }));
    page.append(acts);
  }
  if (p.shared === true) profileGames(page, p);
  else if (relation !== 'me') page.append(el(`<p class="muted">Ce membre ne partage pas ses jeux avec toi.</p>`));
}

// ---- end of the settings, profile and update panel screens ----

function profileState() {
  return invoke('account_state').then(
    (a) => {
      state.account = Object.assign({}, state.account, a && typeof a === 'object' ? a : {});
    },
    () => { state.account = { open: false }; })
    .then(() => {
      if (state.account.signed_in !== true) state.account.requests = 0;
    });
}

function bindTitleBar() {
  const s = shell();
  if (!s || !s.window || typeof s.window.getCurrent !== 'function') return;
  const w = s.window.getCurrent();
  const bind = (id, op) => {
    document.getElementById(id).addEventListener('click', () => {
      Promise.resolve().then(() => w[op]()).catch(() => {});
    });
  };
  bind('tb-min', 'minimize');
  bind('tb-max', 'toggleMaximize');
  bind('tb-close', 'close');
}

// Sent while a game runs (its play time written) and on unlocks: the screens that
// show play time or unlocks are built again, quietly. Dialogs live outside the
// main area, so an open one keeps its state and what was typed in it.
function onAchievements() {
  invoke('library').then((list) => {
    if (!Array.isArray(list)) return;
    state.library = list;
    if (state.tab === 'home' || state.tab === 'library' || state.tab === 'achievements') redraw();
  }, () => {});
}

// A rebuild the user did not ask for: no entrance motion, and the scroll place
// and the focused control stay where they were.
function redraw() {
  const m = document.getElementById('main');
  const top = m.scrollTop;
  const focusable = () => Array.from(m.querySelectorAll('button, input, select, textarea, [tabindex]'));
  const focused = m.contains(document.activeElement) ? focusable().indexOf(document.activeElement) : -1;
  render();
  for (const child of m.children) {
    for (const a of child.getAnimations()) if (a.animationName === 'rise') a.finish();
  }
  // Long lists arrive in slices: the place and the focus are given back once
  // they are built, unless the user has gone elsewhere meanwhile.
  let frames = 0;
  const keep = () => {
    m.scrollTop = top;
    const lost = focused >= 0 && (!document.activeElement || document.activeElement === document.body);
    const again = lost ? focusable()[focused] : null;
    if (again) again.focus({ preventScroll: true });
    if ((m.scrollTop < top || (lost && !again)) && ++frames < 10) requestAnimationFrame(keep);
  };
  keep();
}

function onAccount(e) {
  const n = e && e.payload;
  if (typeof n !== 'number' || !Number.isFinite(n) || n < 0) return;
  const before = Number(state.account.requests) || 0;
  state.account.requests = n;
  renderTabs();
  if (n > before) toast('Tu as reçu une demande d’ami.');
}

function checkUpdate() {
  invoke('update_check').then((offer) => {
    const newer = offer && offer.newer;
    if (newer && typeof newer === 'object') toast(fmt('Zelk {0} est disponible : Paramètres > Mise à jour de Zelk.', newer.version));
  }, () => {});
}

function start() {
  listen('zelk-achievements', onAchievements);
  listen('zelk-account', onAccount);
  profileState().then(() => { if (state.account.open === true) renderTabs(); });
  bindTitleBar();
  invoke('zelk_version').then((v) => {
    if (typeof v === 'string' && v !== '') document.getElementById('zelk-version').textContent = 'Zelk ' + v;
  }, () => {});
  setTimeout(checkUpdate, 8000);
  invoke('launcher_settings').then((s) => {
    if (typeof zelkSound !== 'undefined' && zelkSound && typeof zelkSound.set === 'function' && s && typeof s === 'object') zelkSound.set(s);
  }, () => {});
  refresh();
}

start();
