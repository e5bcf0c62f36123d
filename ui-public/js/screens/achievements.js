// The achievements screen: the overview of every game's case and the detail of
// one game's sets with its summary, filter and grid.

import { blurBehind } from '../banner.js';
import { cssUrl, dateForm, el, errorText, esc, fmt, icon, locale, playedFor, since, sound } from '../helpers.js';
import { boxHtml, coverHtml, fillIcons, fitBox, iconSlot, inSlices } from '../shelf.js';
import { call, invoke, render, state } from '../shell.js';
import { chooseGame } from './library.js';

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

export function achievements(m) {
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
  } catch {
    return dateForm('fr-FR', 'day-month-year').format(d);
  }
}

// An unlocked item's mark, or the trophy when it has none or names no icon we draw.
function markIcon(mark) {
  const known = typeof window.ZELK_ICONS === 'object' && window.ZELK_ICONS !== null && Object.prototype.hasOwnProperty.call(window.ZELK_ICONS, mark);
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
