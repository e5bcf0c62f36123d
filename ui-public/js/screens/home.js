// The home screen.

import { blurBehind, drift } from '../banner.js';
import { cssUrl, el, esc, fmt, icon, playedFor, since } from '../helpers.js';
import { coverHtml } from '../shelf.js';
import { call, lastGame, refresh, unreadNote } from '../shell.js';
import { addGame } from './library.js';

// Home: the game started last, put forward with its Play button; a welcome
// when the library is empty.
export function home(m) {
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
    hero.querySelector('.play').addEventListener('click', () => addGame());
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
