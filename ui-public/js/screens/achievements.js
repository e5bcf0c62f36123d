// The achievements screen: the overview of every game's case and the detail of
// one game's sets with its summary, filter and grid.

import { blurBehind } from '../banner.js';
import { cssUrl, dateForm, el, errorText, esc, fmt, icon, locale, playedFor, since, sound } from '../helpers.js';
import { boxInside, coverHtml, emptyBoxHtml, fillIcons, fitBox, iconSlot, inSlices, showShelf } from '../shelf.js';
import { call, invoke, render, state } from '../shell.js';
import { chooseGame } from './library.js';

// A record of the achievements reply with every field in its expected type, so
// that a reply missing optional fields still draws.
function achItem(it) {
  const given = it && typeof it === 'object' ? it : {};
  const num = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);
  return {
    id: num(given.id),
    name: given.name === undefined || given.name === null ? '' : String(given.name),
    desc: given.desc === undefined || given.desc === null ? '' : String(given.desc),
    score: num(given.score),
    secret: given.secret === true,
    pct: Math.min(100, Math.max(0, num(given.pct))),
    unlocked_at: num(given.unlocked_at),
    icon_url: typeof given.icon_url === 'string' && given.icon_url !== '' ? given.icon_url : null,
    mark: typeof given.mark === 'string' && given.mark !== '' ? given.mark : null,
  };
}

// The item lists are made ready when first read: the overview of a thousand
// games reads none but those of the cases it draws.
function achRecord(reply) {
  const given = reply && typeof reply === 'object' ? reply : {};
  const list = (value) => {
    let done = null;
    return () => done || (done = Array.isArray(value) ? value.map(achItem) : []);
  };
  const items = list(given.items);
  const zelk = list(given.zelk);
  const num = (value, fallback) => (Number.isFinite(Number(value)) && value !== null && value !== '' ? Number(value) : fallback());
  const got = () => items().filter((item) => item.unlocked_at !== 0);
  const record = {
    id: given.id === undefined || given.id === null ? '' : String(given.id),
    name: given.name === undefined || given.name === null ? '' : String(given.name),
    cover_url: typeof given.cover_url === 'string' && given.cover_url !== '' ? given.cover_url : null,
    unlocked: num(given.unlocked, () => got().length),
    total: num(given.total, () => items().length),
    score: num(given.score, () => got().reduce((sum, item) => sum + item.score, 0)),
    score_total: num(given.score_total, () => items().reduce((sum, item) => sum + item.score, 0)),
    last: num(given.last, () => got().reduce((sum, item) => Math.max(sum, item.unlocked_at), 0)),
    followed: given.followed !== false,
    choosable: given.choosable === true,
  };
  Object.defineProperty(record, 'items', { get: items, enumerable: true });
  Object.defineProperty(record, 'zelk', { get: zelk, enumerable: true });
  record.seconds = num(given.seconds, () => 0);
  return record;
}

// The program's own achievements for one game, in the shape of its record.
function zelkSet(game) {
  const items = Array.isArray(game.zelk) ? game.zelk : [];
  const got = items.filter((item) => item.unlocked_at);
  return Object.assign({}, game, {
    items,
    unlocked: got.length,
    total: items.length,
    score: got.reduce((sum, item) => sum + (Number(item.score) || 0), 0),
    score_total: items.reduce((sum, item) => sum + (Number(item.score) || 0), 0),
    last: got.reduce((sum, item) => Math.max(sum, Number(item.unlocked_at) || 0), 0),
  });
}

function unlockedPercent(game) {
  return game.total ? Math.round(game.unlocked / game.total * 100) : 0;
}

function caseBar(game) {
  return `<span class="ach-bar thin case-bar"><span style="width:${unlockedPercent(game)}%"></span></span>`;
}

export function achievements(main) {
  const head = el(`<div class="page-head"><div><h1>Succès</h1>`
    + `<p class="lead">Ce que tu as débloqué dans chaque jeu. Un nouveau succès s’affiche aussi par-dessus le jeu, au moment où tu le débloques.</p></div>`
    + `<button class="btn add-top" data-sound="">${icon('bell', 16)} Tester la notification</button></div>`);
  head.querySelector('button').addEventListener('click', () => { call('test_notice', {}).catch(() => {}); });
  const body = el('<div class="ach-page"><p class="muted">Lecture…</p></div>');
  main.append(head, body);
  invoke('achievements').then((reply) => {
    if (state.tab !== 'achievements') return;
    body.replaceChildren();
    const list = (Array.isArray(reply) ? reply : []).map(achRecord);
    const all = list.find((record) => record.id === '@zelk') || null;
    const games = list.filter((record) => record.id !== '@zelk');
    const shown = state.achGame === '@zelk' ? all : (state.achGame ? games.find((record) => record.id === state.achGame) : null);
    if (shown) achDetail(body, shown, shown === all);
    else achOverview(body, all, games);
  }, (error) => {
    body.replaceChildren(el(`<p class="muted">${esc(errorText(error))}</p>`));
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
    const button = el(`<button class="card ach-all" data-sound=""><img src="logo.svg" alt="" width="56" height="56">`
      + `<span class="ach-all-body"><strong>Succès Zelk</strong>`
      + `<span class="muted small">Tous tes jeux comptent, d’où qu’ils viennent.</span>${caseBar(all).replace(' case-bar', '')}`
      + `<span class="muted small">${all.unlocked}/${all.total} · ${all.score} / ${all.score_total} G${played ? ' · ' + esc(played) : ''}</span>`
      + `</span></button>`);
    button.addEventListener('click', () => openDetail('@zelk'));
    body.append(button);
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
  inSlices(grid, order.length, 60, 300, (from, to) => {
    const template = document.createElement('template');
    template.innerHTML = order.slice(from, to).map((game) => emptyBoxHtml(caseLabel(game), '')).join('');
    Array.from(template.content.children).forEach((card, i) => {
      const game = order[from + i];
      cards.set(card, game);
      fitBox(card, game.cover_url, () => boxInside(game, achCaseFront(game)));
    });
    grid.append(template.content);
  });
  grid.addEventListener('click', (event) => {
    const card = event.target instanceof Element ? event.target.closest('.game-box') : null;
    const game = card && card.parentElement === grid ? cards.get(card) : undefined;
    if (game) openDetail(game.id);
  });
  grid.addEventListener('keydown', (event) => {
    const game = event.key === 'Enter' ? cards.get(event.target) : undefined;
    if (!game) return;
    event.preventDefault();
    openDetail(game.id);
  });
  body.append(grid);
  showShelf(grid);
}

const caseLabel = (game) => game.name + ' · Voir ses succès';

// What one game's case on the overview shows over its cover: its shown set.
function achCaseFront(game) {
  const own = game.total !== 0;
  const shown = own ? game : zelkSet(game);
  const info = `<span class="ach-badge">${iconSlot('trophy', 14)}${own ? '' : '<span data-no-tr>Zelk</span> '}${shown.unlocked}/${shown.total}</span>`
    + `<strong data-no-tr>${esc(game.name)}</strong>${caseBar(shown)}`
    + `<span class="muted small">${shown.score_total ? `${shown.score} / ${shown.score_total} G` : unlockedPercent(shown) + ' %'}</span>`;
  return `<div class="game-info">${info}</div>`;
}

function segHtml(rows, current) {
  return `<div class="seg" role="tablist">` + rows.map(([id, label, count]) => {
    const on = id === current;
    return `<button class="seg-btn${on ? ' on' : ''}" role="tab" aria-selected="${on}" data-sound="page" data-id="${id}">`
      + `${label} <span class="muted small">${count}</span></button>`;
  }).join('') + `</div>`;
}

function achDetail(body, record, isAll) {
  const own = !isAll && record.total !== 0;
  const mine = isAll || !own || state.achSet === 'zelk';
  const top = el(`<div class="ach-top"><button class="btn ach-back" data-sound="page">${icon('arrow-left', 16)} Tous les jeux</button></div>`);
  top.querySelector('.ach-back').addEventListener('click', () => {
    state.achGame = '';
    render();
  });
  if (own && record.choosable) {
    const button = el('<button class="btn">Ce n’est pas le bon jeu ?</button>');
    button.addEventListener('click', () => chooseGame(record));
    top.append(button);
  }
  body.append(top);
  const builtin = isAll ? record : zelkSet(record);
  if (own) {
    const seg = el(segHtml([
      ['game', 'Succès du jeu', `${record.unlocked}/${record.total}`],
      ['zelk', 'Succès Zelk', `${builtin.unlocked}/${builtin.total}`],
    ], mine ? 'zelk' : 'game'));
    for (const button of seg.querySelectorAll('.seg-btn')) {
      button.addEventListener('click', () => {
        if (button.classList.contains('on')) return;
        state.achSet = button.dataset.id;
        render();
      });
    }
    body.append(seg);
  } else if (!isAll && record.choosable) {
    const row = el(`<div class="ach-top"><span class="muted">Pas de succès trouvés pour ce jeu.</span><button class="btn small">Choisir le jeu</button></div>`);
    row.querySelector('button').addEventListener('click', () => chooseGame(record));
    body.append(row);
  }

  const shown = mine && !isAll ? builtin : record;
  const pct = unlockedPercent(shown);
  const played = mine ? playedFor(shown.seconds) : '';
  const sum = el(`<div class="ach-sum">${isAll ? '<img class="ach-logo" src="logo.svg" alt="">' : coverHtml(record, 'ach-cover')}`
    + `<div class="ach-sum-body"><div class="kicker"${isAll ? '' : ' data-no-tr'}>${isAll ? 'Succès Zelk' : esc(record.name)}</div>`
    + `<div class="ach-big"><strong>${shown.unlocked}</strong><span>${esc(fmt('/ {0} succès', shown.total))}</span></div>`
    + `<div class="ach-bar" role="progressbar" aria-valuemin="0" aria-valuemax="${shown.total}" aria-valuenow="${shown.unlocked}" aria-label="Succès débloqués">`
    + `<span style="width:${pct}%"></span></div>`
    + `<span class="muted small">${pct} %${shown.score_total ? ` · ${shown.score} / ${shown.score_total} G` : ''}`
    + (shown.last ? `<span> · ${esc(fmt('dernier {0}', since(shown.last)))}</span>` : '')
    + (played ? `<span> · ${esc(played)}</span>` : '')
    + `</span></div></div>`);
  if (shown.cover_url) sum.style.setProperty('--art', cssUrl(shown.cover_url));
  body.append(sum);
  if (shown.cover_url) blurBehind(sum, shown.cover_url);

  if (mine) body.append(el('<p class="muted small">Zelk mesure ton temps de jeu tant qu’il est ouvert, sans rien modifier dans les jeux.</p>'));
  else if (!shown.followed) body.append(el('<p class="muted small">Cette copie ne vient pas de Steam : Zelk affiche les succès du jeu, mais ne peut pas savoir lesquels tu as débloqués.</p>'));

  if (!['all', 'done', 'todo'].includes(state.achFilter)) state.achFilter = 'all';
  const filter = el(segHtml([
    ['all', 'Tous', shown.total],
    ['done', 'Débloqués', shown.unlocked],
    ['todo', 'À débloquer', shown.total - shown.unlocked],
  ], state.achFilter));
  body.append(filter);
  let grid = achGrid(shown, false);
  body.append(grid);
  for (const button of filter.querySelectorAll('.seg-btn')) {
    button.addEventListener('click', () => {
      if (button.dataset.id === state.achFilter) return;
      state.achFilter = button.dataset.id;
      for (const other of filter.querySelectorAll('.seg-btn')) {
        const on = other === button;
        other.classList.toggle('on', on);
        other.setAttribute('aria-selected', String(on));
      }
      const next = achGrid(shown, true);
      grid.replaceWith(next);
      grid = next;
    });
  }
}

function achDate(time) {
  const date = new Date(time * 1000);
  try {
    return dateForm(locale(), 'day-month-year').format(date);
  } catch {
    return dateForm('fr-FR', 'day-month-year').format(date);
  }
}

// An unlocked item's mark, or the trophy when it has none or names no icon we draw.
function markIcon(mark) {
  const known = typeof window.ZELK_ICONS === 'object' && window.ZELK_ICONS !== null && Object.prototype.hasOwnProperty.call(window.ZELK_ICONS, mark);
  return mark && known ? mark : 'trophy';
}

function achGrid(shown, still) {
  const grid = document.createElement('div');
  grid.className = still ? 'ach-grid still' : 'ach-grid';
  const filter = state.achFilter;
  const items = (Array.isArray(shown.items) ? shown.items : []).filter((item) => (filter === 'done' ? item.unlocked_at : filter === 'todo' ? !item.unlocked_at : true));
  items.sort((a, b) => (!a.unlocked_at - !b.unlocked_at) || (b.unlocked_at - a.unlocked_at) || (b.pct - a.pct) || (a.id - b.id));
  if (items.length === 0) {
    grid.append(el(`<p class="muted">${filter === 'done' ? 'Aucun succès débloqué pour l’instant.' : 'Tout est débloqué. Bravo !'}</p>`));
    return grid;
  }
  const card = (item, i) => {
    const done = item.unlocked_at !== 0;
    const hidden = item.secret && !done;
    const pic = done && item.icon_url
      ? `<div class="ach-pic" style="background-image:${esc(cssUrl(item.icon_url))}"></div>`
      : `<div class="ach-pic ach-mark">${iconSlot(done ? markIcon(item.mark) : 'lock', 22)}</div>`;
    let foot = '';
    if (done) foot = `<span class="ach-when">${esc(fmt('Débloqué le {0}', achDate(item.unlocked_at)))}</span>`;
    else if (item.pct > 0) {
      foot = `<span class="ach-prog"><span class="ach-bar thin"><span style="width:${item.pct}%"></span></span>`
        + `<span class="muted small">${esc(item.pct)} %</span></span>`;
    }
    return `<div class="ach${done ? ' done' : ''}" style="--i:${Math.min(i, 20)}">${pic}<div class="ach-txt">`
      + (hidden
        ? `<strong>Succès secret</strong><span class="muted small">Continue l’histoire pour le découvrir.</span>`
        : `<strong>${esc(item.name)}</strong><span class="muted small">${esc(item.desc)}</span>`)
      + `${foot}</div>${item.score ? `<span class="ach-score">${esc(item.score)} G</span>` : ''}</div>`;
  };
  // One markup text per slice: thousands of cards stay a few parses.
  inSlices(grid, items.length, 60, 1000, (from, to) => {
    let html = '';
    for (let i = from; i < to; i++) html += card(items[i], i);
    const template = document.createElement('template');
    template.innerHTML = html;
    grid.append(fillIcons(template.content));
  });
  return grid;
}
