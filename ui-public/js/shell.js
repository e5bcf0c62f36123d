// The main page's shell: the page-wide state, the bridge to the native side and
// its commands, the toasts, the tabs, the render of the current screen and the
// confirmation dialog. It knows no screen: the entry module hands them over.

import { el, errorText, esc, icon, sound } from './helpers.js';

const TABS = [
  ['home', 'Accueil', 'var(--tab-home)', 'house'],
  ['library', 'Bibliothèque', 'var(--tab-library)', 'library-big'],
  ['achievements', 'Succès', 'var(--tab-achievements)', 'trophy'],
  ['profile', 'Profil', 'var(--tab-profile)', 'user-round'],
];

const BOTTOM_TABS = [
  ['launcher', 'Paramètres', 'var(--tab-launcher)', 'settings'],
];

export const state = { tab: 'home', account: { open: false } };

// Without the bridge (the page opened in a plain browser) every command fails
// with this text, so the buttons stay inert and the frame still renders.
const NO_BRIDGE = 'Zelk ne répond pas : cette page est ouverte hors de l’application.';

export function shell() {
  const s = window.__ZELK__;
  return s && typeof s === 'object' ? s : null;
}

export function invoke(cmd, args) {
  const s = shell();
  if (!s || !s.core || typeof s.core.invoke !== 'function') return Promise.reject(NO_BRIDGE);
  try {
    return Promise.resolve(s.core.invoke(cmd, args));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

export function listen(name, handler) {
  const s = shell();
  if (!s || !s.event || typeof s.event.listen !== 'function') return;
  Promise.resolve(s.event.listen(name, handler)).catch(() => {});
}

let toastTimer = 0;

export function toast(text, err) {
  sound(err ? 'error' : 'success');
  const t = document.getElementById('toast');
  t.textContent = text === undefined || text === null ? '' : String(text);
  t.className = err ? 'show err' : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.className = ''; }, 3500);
}

export function call(cmd, args, ok) {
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

export function refresh() {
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
export function unreadNote(kind) {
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

// The screens by tab, handed over by the entry module.
export const screens = {};

export function render() {
  renderTabs();
  const m = document.getElementById('main');
  m.replaceChildren();
  m.classList.remove('enter');
  void m.offsetWidth;
  m.classList.add('enter');
  const screen = screens[state.tab];
  if (typeof screen === 'function') screen(m);
}

export function renderTabs() {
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

export function lastGame() {
  const list = state.library;
  if (!Array.isArray(list) || list.length === 0) return null;
  let best = list[0];
  for (const g of list) {
    if ((Number(g && g.last) || 0) > (Number(best && best.last) || 0)) best = g;
  }
  return best;
}

export function ask({ title = '', text = '', detail = '', ok = 'Continuer', danger = false } = {}) {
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

// A rebuild the user did not ask for: no entrance motion, and the scroll place
// and the focused control stay where they were.
export function redraw() {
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
