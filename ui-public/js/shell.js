// The main page's shell: the page-wide state, the bridge to the native side and
// its commands, the toasts, the tabs, the render of the current screen and the
// confirmation dialog. It knows no screen: the entry module hands them over.

import { el, errorText, esc, icon, sound } from './helpers.js';
import { dropShelf, fillBox } from './shelf.js';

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

// The shell's script interface, or null without it.
export function bridge() {
  const given = window.__ZELK__;
  return given && typeof given === 'object' ? given : null;
}

export function invoke(cmd, args) {
  const native = bridge();
  if (!native || !native.core || typeof native.core.invoke !== 'function') return Promise.reject(NO_BRIDGE);
  try {
    return Promise.resolve(native.core.invoke(cmd, args));
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

export function listen(name, handler) {
  const native = bridge();
  if (!native || !native.event || typeof native.event.listen !== 'function') return;
  Promise.resolve(native.event.listen(name, handler)).catch(() => {});
}

let toastTimer = 0;

export function toast(text, failed) {
  sound(failed ? 'error' : 'success');
  const line = document.getElementById('toast');
  line.textContent = text === undefined || text === null ? '' : String(text);
  line.className = failed ? 'show err' : 'show';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { line.className = ''; }, 3500);
}

export function call(cmd, args, ok) {
  return invoke(cmd, args).then(
    (reply) => {
      if (ok) toast(ok);
      return reply;
    },
    (error) => {
      toast(errorText(error), true);
      throw error;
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
    (unread) => { state.unread = unread && typeof unread === 'object' ? unread : null; },
    () => { state.unread = null; });
}

const UNREAD_HEADS = { library: 'Ta bibliothèque n’a pas pu être lue', playtime: 'Le temps de jeu n’a pas pu être lu' };

// The note for a file that could not be read, or null when there is none.
export function unreadNote(kind) {
  const unread = state.unread && state.unread[kind];
  if (!unread || typeof unread !== 'object' || typeof unread.file !== 'string' || unread.file === '') return null;
  const copy = typeof unread.copy === 'string' && unread.copy !== '' ? unread.copy : '';
  const moved = copy && unread.moved === true;
  let say = 'Zelk ne peut pas ouvrir ce fichier : vérifie ses droits d’accès. Rien n’a été effacé.';
  let where = [['Fichier :', unread.file]];
  if (moved) {
    say = 'Le fichier abîmé a été mis de côté : rien n’y a été effacé.';
    where = [['Copie gardée :', copy]];
  } else if (copy) {
    say = 'Le fichier est abîmé. Zelk n’y a rien effacé : il le mettra de côté dès le prochain changement.';
    where = [['Fichier abîmé :', unread.file], ['Il sera gardé sous :', copy]];
  }
  return el(`<section class="unread-note" role="alert" data-kind="${esc(kind)}"><h2>${esc(UNREAD_HEADS[kind])}</h2><p>${esc(say)}</p>`
    + where.map(([label, path]) => `<p class="muted small"><span>${esc(label)}</span> <code>${esc(path)}</code></p>`).join('')
    + `</section>`);
}

// The screens by tab, handed over by the entry module.
export const screens = {};

export function render() {
  renderTabs();
  const main = document.getElementById('main');
  dropShelf();
  main.replaceChildren();
  main.classList.remove('enter');
  void main.offsetWidth;
  main.classList.add('enter');
  const screen = screens[state.tab];
  if (typeof screen === 'function') screen(main);
}

export function renderTabs() {
  const bar = document.getElementById('tabs');
  bar.replaceChildren();
  for (const tab of TABS) {
    if (tab[0] === 'profile' && !(state.account && state.account.open === true)) continue;
    bar.append(tabButton(tab));
  }
  const bottom = document.getElementById('side-bottom');
  bottom.replaceChildren();
  for (const tab of BOTTOM_TABS) bottom.append(tabButton(tab));
}

function tabButton([id, label, colour, drawing]) {
  const button = el(`<button class="tab${id === state.tab ? ' on' : ''}" data-sound="page">`
    + `<span class="ico" style="color:${colour}">${icon(drawing)}</span>${esc(label)}</button>`);
  const requests = state.account && state.account.requests;
  if (id === 'profile' && typeof requests === 'number' && Number.isFinite(requests) && requests !== 0) {
    button.append(el(`<span class="badge">${esc(requests)}</span>`));
  }
  button.addEventListener('click', () => {
    if (id === state.tab && !(id === 'achievements' && state.achGame)) return;
    if (id === 'achievements') state.achGame = '';
    state.tab = id;
    render();
  });
  return button;
}

export function lastGame() {
  const list = state.library;
  if (!Array.isArray(list) || list.length === 0) return null;
  let best = list[0];
  for (const game of list) {
    if ((Number(game && game.last) || 0) > (Number(best && best.last) || 0)) best = game;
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
    const onKey = (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        answer(false);
      } else if (event.key === 'Enter' && !danger) {
        event.preventDefault();
        answer(true);
      }
    };
    back.addEventListener('mousedown', (event) => { if (event.target === back) answer(false); });
    back.querySelector('[data-a="no"]').addEventListener('click', () => answer(false));
    back.querySelector('[data-a="yes"]').addEventListener('click', () => answer(true));
    document.addEventListener('keydown', onKey, true);
    document.body.append(back);
    back.querySelector(danger ? '[data-a="no"]' : '[data-a="yes"]').focus();
  });
}

// A rebuild the user did not ask for: no entrance motion, and the scroll place
// and the focused control stay where they were. The boxes of a shelf fill and
// empty as they come and go, so the place of the focus counts each box as one
// control, then the control within the box.
export function redraw() {
  const main = document.getElementById('main');
  const top = main.scrollTop;
  const focusable = () => Array.from(main.querySelectorAll(FOCUSABLE)).filter((e) => !inBox(e));
  const active = main.contains(document.activeElement) ? document.activeElement : null;
  const box = active && inBox(active) ? active.parentElement.closest('.game-box') : null;
  const focused = active ? focusable().indexOf(box || active) : -1;
  const within = box ? Array.from(box.querySelectorAll(FOCUSABLE)).indexOf(active) : -1;
  render();
  // The cards within the screen's blocks enter with them, and stay still too.
  for (const child of main.children) {
    for (const motion of child.getAnimations({ subtree: true })) if (motion.animationName === 'rise') motion.finish();
  }
  // Long lists arrive in slices: the place and the focus are given back once
  // they are built, unless the user has gone elsewhere meanwhile.
  let frames = 0;
  const keep = () => {
    main.scrollTop = top;
    const lost = focused >= 0 && (!document.activeElement || document.activeElement === document.body);
    let again = lost ? focusable()[focused] : null;
    if (again && within >= 0) {
      fillBox(again);
      again = again.querySelectorAll(FOCUSABLE)[within] || again;
    }
    if (again) again.focus({ preventScroll: true });
    if ((main.scrollTop < top || (lost && !again)) && ++frames < 10) requestAnimationFrame(keep);
  };
  keep();
}

const FOCUSABLE = 'button, input, select, textarea, [tabindex]';

function inBox(element) {
  return element.parentElement !== null && element.parentElement.closest('#main .game-box') !== null;
}
