// The home screen.

import { blurBehind, drift } from '../banner.js';
import { cssUrl, el, esc, fmt, icon, playedFor, since } from '../helpers.js';
import { coverHtml } from '../shelf.js';
import { call, lastGame, refresh, unreadNote } from '../shell.js';
import { addGame } from './library.js';

// Home: the game started last, put forward with its Play button; a welcome
// when the library is empty.
export function home(main) {
  const game = lastGame();
  const play = unreadNote('playtime');
  if (play) main.append(play);
  // An unreadable library is no empty one: no welcome over the user's games.
  const unread = game ? null : unreadNote('library');
  if (unread) {
    main.prepend(unread);
    return;
  }
  if (!game) {
    const hero = el(`<section class="hero hero-game"><div class="hero-body">`
      + `<div class="kicker">Bienvenue</div><h1>Zelk</h1>`
      + `<p class="lead hero-line">Ajoute tes jeux à la bibliothèque : ils se lancent d’ici, avec leurs succès.</p>`
      + `<div class="hero-actions"><button class="play" data-sound="">${icon('plus', 20)}\u00a0 Ajouter un jeu</button></div>`
      + `</div></section>`);
    hero.querySelector('.play').addEventListener('click', () => addGame());
    main.append(hero);
    drift(hero);
    return;
  }
  const found = game.found !== false;
  const played = playedFor(game.seconds);
  const hero = el(`<section class="hero hero-game">${coverHtml(game, 'hero-cover')}<div class="hero-body">`
    + `<div class="kicker">Dernier jeu lancé · ${esc(since(game.last))}</div>`
    + `<h1 data-no-tr>${esc(game.name)}</h1>`
    + `<p class="lead hero-line">${found ? 'Prêt à jouer' : 'Programme introuvable'}${played ? ' · ' + esc(played) : ''}</p>`
    + `<div class="hero-actions"><button class="play" data-sound="launch"${found ? '' : ' disabled'}>▶\u00a0 Jouer</button></div>`
    + `</div></section>`);
  if (game.cover_url) hero.style.setProperty('--art', cssUrl(game.cover_url));
  hero.querySelector('.play').addEventListener('click', () => {
    call('start_game', { id: game.id }, fmt('{0} se lance.', game.name)).then(refresh, () => {});
  });
  main.append(hero);
  drift(hero);
  if (game.cover_url) blurBehind(hero, game.cover_url);
}
