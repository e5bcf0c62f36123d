// The library screen: the shelf of the user's games with their tools, the
// add-a-game dialog and the store search dialog, which the achievements screen
// opens too.

import { cutChars, el, esc, fmt, icon, playedFor, since, sound } from '../helpers.js';
import { boxInside, emptyBoxHtml, fitBox, iconSlot, inSlices, showShelf, watchCovers } from '../shelf.js';
import { ask, call, invoke, lastGame, refresh, render, state, toast, unreadNote } from '../shell.js';

// A text that leaves the page (a dialog title) is translated before it goes.
function translated(text) {
  return typeof window.zelkT === 'function' ? window.zelkT(text) : text;
}

export function library(main) {
  const head = el(`<div class="page-head"><div><h1>Bibliothèque</h1>`
    + `<p class="lead">Tes jeux, chacun lancé avec son propre programme. Le trophée d’une jaquette ouvre ses succès.</p></div>`
    + `<button class="play small add-top" data-sound="">${icon('plus', 18)}Ajouter un jeu</button></div>`);
  head.querySelector('button').addEventListener('click', () => addGame());
  const list = Array.isArray(state.library) ? state.library.filter((game) => game && typeof game === 'object') : [];
  // An unreadable library is told in place of an empty shelf.
  const unread = list.length ? null : unreadNote('library');
  const notes = [unread, unreadNote('playtime')].filter(Boolean);
  if (unread) {
    main.append(head, ...notes);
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
  // Every box starts as an empty case; those near the view are filled at once,
  // the others once they come near.
  inSlices(grid, list.length, 60, 300, (from, to) => {
    const template = document.createElement('template');
    template.innerHTML = list.slice(from, to).map((game) => emptyBoxHtml(game.name, game.found !== false ? '' : ' missing')).join('');
    const boxes = Array.from(template.content.children);
    boxes.forEach((box, i) => {
      const game = list[from + i];
      games.set(box, game);
      fitBox(box, game.cover_url, () => boxInside(game, gameFront(game, game === latest)));
    });
    add.before(template.content);
  });
  grid.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const card = target && target.closest('.game-card');
    if (!card || card.parentElement !== grid) return;
    if (card.classList.contains('game-add')) {
      addGame();
      return;
    }
    const game = games.get(card);
    if (!game) return;
    const tool = target.closest('.ach-badge, [data-t]');
    if (tool && tool.classList.contains('ach-badge')) {
      state.achGame = game.id;
      state.tab = 'achievements';
      render();
    } else if (tool && tool.dataset.t === 'cover') changeCover(game);
    else if (tool && tool.dataset.t === 'remove') removeGame(game);
    else if (!target.closest('.game-tools')) startGame(game);
  });
  grid.addEventListener('keydown', (event) => {
    const game = event.key === 'Enter' ? games.get(event.target) : undefined;
    if (!game) return;
    event.preventDefault();
    startGame(game);
  });
  main.append(head, ...notes, grid);
  showShelf(grid);
}

// What the box's front shows over the cover: its tools, name, status and play time.
function gameFront(game, latest) {
  const found = game.found !== false;
  const counts = Array.isArray(game.achievements) && game.achievements.length >= 2 ? game.achievements : null;
  const last = Number(game.last) || 0;
  let status = found ? (last ? since(last) : 'jamais lancé') : 'programme introuvable';
  if (latest && last) status = fmt('Dernier lancé · {0}', status);
  const played = playedFor(game.seconds);
  return `<div class="game-tools">`
    + `<button class="icon-btn" data-t="cover" title="Changer la couverture" aria-label="Changer la couverture">${iconSlot('image', 16)}</button>`
    + `<button class="icon-btn danger" data-t="remove" data-sound="" title="Retirer de la bibliothèque" aria-label="Retirer de la bibliothèque">${iconSlot('trash', 16)}</button></div>`
    + `<div class="game-info">`
    + (counts ? `<button class="ach-badge" data-sound="page" title="Voir ses succès">${iconSlot('trophy', 14)}${esc(Number(counts[0]) || 0)}/${esc(Number(counts[1]) || 0)}</button>` : '')
    + `<strong data-no-tr>${esc(game.name)}</strong><span class="muted small">${esc(status)}</span>`
    + (played ? `<span class="muted small">${esc(played)}</span>` : '')
    + `</div><div class="game-play" aria-hidden="true">${iconSlot('play', 22)}</div>`;
}

function startGame(game) {
  sound('launch');
  if (game.found === false) {
    toast('Programme introuvable : retire le jeu et ajoute-le de nouveau.', true);
    return;
  }
  call('start_game', { id: game.id }, fmt('{0} se lance.', game.name)).then(refresh, () => {});
}

function changeCover(game) {
  call('pick_file', { kind: 'image', title: translated('La couverture du jeu') })
    .then((path) => {
      if (typeof path !== 'string' || path === '') return null;
      return call('set_game_cover', { id: game.id, cover: path }, 'Couverture changée.').then(refresh);
    })
    .catch(() => {});
}

function removeGame(game) {
  ask({
    title: fmt('Retirer {0} ?', game.name),
    text: 'Il quitte la bibliothèque de Zelk. Le jeu lui-même reste installé.',
    ok: 'Retirer',
    danger: true,
  }).then((yes) => {
    if (!yes) return null;
    sound('remove');
    return call('remove_game', { id: game.id }).then(refresh);
  }).catch(() => {});
}

let dialogIds = 0;

// Closes a dialog of this screen: the fade, then the backdrop's removal.
function closeBack(back) {
  back.classList.add('leaving');
  setTimeout(() => back.remove(), 140);
}

export function addGame() {
  sound('click');
  const picked = { exe: '', cover: '', app: null };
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
  const onKey = (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    close();
  };

  const recognise = (exe) => {
    picked.app = null;
    found.hidden = false;
    status.textContent = 'Recherche du jeu…';
    other.hidden = true;
    invoke('recognise_game', { exe }).then((reply) => {
      if (picked.exe !== exe) return;
      const known = reply && typeof reply === 'object';
      if (known) {
        const name = typeof reply.name === 'string' ? reply.name : '';
        const count = Number(reply.achievements) || 0;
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
      if (picked.exe !== exe) return;
      status.textContent = 'Steam ne répond pas : Zelk cherchera les succès plus tard.';
      other.textContent = 'Choisir le jeu';
      other.hidden = false;
    });
  };

  const browse = (field) => {
    const exe = field === 'exe';
    call('pick_file', { kind: exe ? 'exe' : 'image', title: translated(exe ? 'Le programme du jeu' : 'La couverture du jeu') })
      .then((path) => {
        if (!open || typeof path !== 'string' || path === '') return;
        picked[field] = path;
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
    const exe = picked.exe;
    pickGame(input.value).then((hit) => {
      if (!hit || !open || picked.exe !== exe) return;
      picked.app = hit.app;
      status.innerHTML = `Choisi : <strong data-no-tr>${esc(hit.name)}</strong>`;
      other.textContent = 'Ce n’est pas le bon jeu ?';
      if (input.value === guess) {
        guess = cutChars(hit.name, 60);
        input.value = guess;
      }
    });
  });
  back.querySelector('[data-a="no"]').addEventListener('click', close);
  back.addEventListener('mousedown', (event) => { if (event.target === back) close(); });
  addBtn.addEventListener('click', () => {
    if (!picked.exe) {
      toast('Choisis d’abord le programme du jeu.', true);
      return;
    }
    // One request at a time: a second press while the first is under way
    // would add the game twice.
    addBtn.disabled = true;
    call('add_game', { name: input.value, exe: picked.exe, cover: picked.cover || null, app: picked.app === null ? null : picked.app })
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

export function pickGame(first) {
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
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      finish(null);
    };
    const search = () => {
      const name = input.value;
      if (name.trim() === '') return;
      const mine = ++counter;
      offers.innerHTML = '<p class="muted small">Recherche du jeu…</p>';
      invoke('search_games', { name }).then((reply) => reply, () => null).then((reply) => {
        if (mine !== counter || !open) return;
        offers.replaceChildren();
        if (!Array.isArray(reply)) {
          offers.append(el('<p class="muted small">Steam ne répond pas : réessaie plus tard.</p>'));
          return;
        }
        const hits = reply.filter((offer) => offer && typeof offer === 'object' && Number.isFinite(offer.app) && typeof offer.name === 'string');
        if (hits.length === 0) {
          offers.append(el('<p class="muted small">Aucun jeu trouvé.</p>'));
          return;
        }
        for (const offer of hits) {
          const button = el(`<button class="btn offer" type="button" data-no-tr>${esc(offer.name)}</button>`);
          button.addEventListener('click', () => finish({ app: offer.app, name: offer.name }));
          offers.append(button);
        }
      });
    };
    back.querySelector('form').addEventListener('submit', (event) => {
      event.preventDefault();
      search();
    });
    back.querySelector('[data-a="no"]').addEventListener('click', () => finish(null));
    back.addEventListener('mousedown', (event) => { if (event.target === back) finish(null); });
    input.value = first === undefined || first === null ? '' : String(first);
    window.addEventListener('keydown', onKey, true);
    document.body.append(back);
    input.focus();
    search();
  });
}

export function chooseGame(game) {
  return pickGame(game.name).then((hit) => {
    if (!hit) return null;
    return call('choose_game', { id: game.id, app: hit.app }, 'Jeu choisi : ses succès arrivent.');
  }).catch(() => {});
}
