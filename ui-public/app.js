// Zelk's main page, its entry module: the screens handed to the shell, the native
// side's events, the title bar and the start-up steps. French texts are written in
// the modules as literals; the translation engine translates them when they enter
// the document.

import { fmt } from './js/helpers.js';
import { achievements } from './js/screens/achievements.js';
import { home } from './js/screens/home.js';
import { library } from './js/screens/library.js';
import { profile, profileState } from './js/screens/profile.js';
import { launcher } from './js/screens/settings.js';
import { bridge, invoke, listen, redraw, refresh, renderTabs, screens, state, toast } from './js/shell.js';
import { foreseeCovers } from './js/shelf.js';

function bindTitleBar() {
  const native = bridge();
  if (!native || !native.window || typeof native.window.getCurrent !== 'function') return;
  const current = native.window.getCurrent();
  const bind = (id, operation) => {
    document.getElementById(id).addEventListener('click', () => {
      Promise.resolve().then(() => current[operation]()).catch(() => {});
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

function onAccount(event) {
  const requests = event && event.payload;
  if (typeof requests !== 'number' || !Number.isFinite(requests) || requests < 0) return;
  const before = Number(state.account.requests) || 0;
  state.account.requests = requests;
  renderTabs();
  if (requests > before) toast('Tu as reçu une demande d’ami.');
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
  invoke('zelk_version').then((version) => {
    if (typeof version === 'string' && version !== '') document.getElementById('zelk-version').textContent = 'Zelk ' + version;
  }, () => {});
  setTimeout(checkUpdate, 8000);
  invoke('launcher_settings').then((settings) => {
    const player = window.zelkSound;
    if (player && typeof player.set === 'function' && settings && typeof settings === 'object') player.set(settings);
  }, () => {});
  // Once Home is up and has settled, the library's first covers are made ready.
  refresh().then(() => setTimeout(() => foreseeCovers(state.library, 30), 1500));
}

Object.assign(screens, { home, library, achievements, profile, launcher });
start();
