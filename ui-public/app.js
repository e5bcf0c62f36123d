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
    .then(render);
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
    return date.toLocaleDateString(locale(), { day: 'numeric', month: 'long' });
  } catch (e) {
    return date.toLocaleDateString('fr-FR', { day: 'numeric', month: 'long' });
  }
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

// Home: the game started last, put forward with its Play button; a welcome
// when the library is empty.
function home(m) {
  const g = lastGame();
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
}

// The screens still to come show their tab's icon and title over "bientôt".
function soon(m, id) {
  const t = TABS.concat(BOTTOM_TABS).find((row) => row[0] === id);
  m.append(el(`<section class="card soon" style="align-self:center;margin:auto;min-width:320px;padding:40px 56px;align-items:center;text-align:center;gap:12px">`
    + `<span class="ico" style="color:${t[2]}">${icon(t[3], 40)}</span>`
    + `<h1>${esc(t[1])}</h1><p class="muted" style="margin:0">bientôt</p></section>`));
}

function library(m) { soon(m, 'library'); }
function achievements(m) { soon(m, 'achievements'); }
function profile(m) { soon(m, 'profile'); }
function launcher(m) { soon(m, 'launcher'); }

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

function onAchievements() {
  invoke('library').then((list) => {
    if (!Array.isArray(list)) return;
    state.library = list;
    if (state.tab === 'library' || state.tab === 'achievements') render();
  }, () => {});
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
