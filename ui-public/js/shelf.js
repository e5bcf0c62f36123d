// The game shelf shared by the library and the achievements overview: covers,
// boxed cases, icon slots, long lists built in slices and pictures fetched once
// their box comes near the view.

import { cssUrl, esc, icon, initials } from './helpers.js';

export function coverHtml(game, extra) {
  const cls = extra ? ' ' + esc(extra) : '';
  if (game && game.cover_url) return `<div class="cover${cls}" style="background-image:${esc(cssUrl(game.cover_url))}"></div>`;
  return `<div class="cover cover-blank${cls}"><span data-no-tr>${esc(initials(game && game.name))}</span></div>`;
}

export function boxCover(game) {
  if (!game || !game.cover_url) return coverHtml(game);
  const bg = esc(cssUrl(game.cover_url));
  return `<div class="cover cover-fill" style="background-image:${bg}"></div>`
    + `<div class="cover cover-fit" style="background-image:${bg}"></div>`;
}

// Icons of cards that come by the thousand: a slot in the markup, filled with a
// copy of one parsed drawing, since parsing each drawing anew is what costs.
const iconNodes = new Map();

export function iconSlot(name, size) {
  return `<i data-ico="${esc(name)}" data-px="${Number(size) || 18}"></i>`;
}

// `skip` names the parts whose icons wait (see `turnBox`).
export function fillIcons(root, skip) {
  for (const slot of root.querySelectorAll('i[data-ico]')) {
    if (skip && slot.closest(skip)) continue;
    const key = slot.getAttribute('data-ico') + ' ' + slot.getAttribute('data-px');
    let node = iconNodes.get(key);
    if (node === undefined) {
      const template = document.createElement('template');
      template.innerHTML = icon(slot.getAttribute('data-ico'), Number(slot.getAttribute('data-px')));
      node = template.content.firstElementChild || document.createTextNode('');
      iconNodes.set(key, node);
    }
    slot.replaceWith(node.cloneNode(true));
  }
  return root;
}

// Builds a long list in slices: the first at once, each next one once a frame
// has been drawn, so the first screenful shows without waiting for the
// thousandth item and nothing queued ahead of it holds that frame back; the
// second waits one frame more, as the screen's first frame, drawn in software,
// can take longer than one. A slice stops once its block has left the document
// (a newer render).
export function inSlices(block, count, first, step, build) {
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
  if (done < count) requestAnimationFrame(later);
}

// Width over height of each cover picture, measured once per picture: the
// shelf is rebuilt at every render and must not decode every cover again. Once
// known, the figure itself is kept beside its promise: a box whose picture was
// measured before takes its shape as it is built, so the first layout is the last.
const coverRatios = new Map();

function coverRatio(url) {
  let entry = coverRatios.get(url);
  if (!entry) {
    entry = { known: undefined };
    entry.ready = new Promise((resolve) => {
      const picture = new Image();
      picture.onload = () => resolve(picture.naturalHeight > 0 ? picture.naturalWidth / picture.naturalHeight : 0);
      picture.onerror = () => resolve(0);
      picture.src = url;
    }).then((ratio) => { entry.known = ratio; return ratio; });
    if (coverRatios.size >= 2000) coverRatios.clear();
    coverRatios.set(url, entry);
  }
  return entry;
}

const knownRatio = (url) => (coverRatios.has(url) ? coverRatios.get(url).known : undefined);

// The covers of the shelf's first boxes, fetched and measured ahead while the
// app is idle: the first visit of the library then finds them as later visits
// do, instead of waiting for them.
export function foreseeCovers(list, count) {
  if (!Array.isArray(list)) return;
  for (const game of list.slice(0, count)) {
    if (game && typeof game.cover_url === 'string' && game.cover_url !== '') coverRatio(game.cover_url);
  }
}

// The box follows its picture's proportion, between 2:3 and 1:1; a picture
// that does not load keeps the sheet's 3:4. A picture of the box's own shape
// covers it whole, and the blurred fill around it, the dearest thing a box
// draws on a machine without a graphics card, is not drawn at all.
function shapeBox(card, url) {
  const entry = coverRatio(url);
  if (entry.known !== undefined) giveShape(card, entry.known);
  else entry.ready.then((ratio) => giveShape(card, ratio));
}

function giveShape(card, ratio) {
  if (!(ratio > 0 && Number.isFinite(ratio))) return;
  const shape = Math.min(1, Math.max(2 / 3, ratio));
  card.style.aspectRatio = String(shape);
  card.toggleAttribute('data-fit', shape === ratio);
}

// A box's picture is fetched, drawn and measured once the box comes near the
// view, and its 3-D faces drawn; once far again it lets both go: a shelf of a
// thousand games must not fetch and decode a thousand pictures before the
// first screenful, nor keep them all.
let coverWatch = null;

const coverOf = new WeakMap();

// What a box holds, written when it comes near: a box built empty (past the
// first screenful) is a case of the right shape and nothing inside, since the
// engine works out the style of every element in the page and the insides of
// a thousand boxes cost it a second on each visit.
const insideOf = new WeakMap();

// The boxes of the shelf on screen, emptied when the screen goes: what the
// page still refers to would otherwise keep the whole shelf, pictures and
// layers, until the next collection, and the next shelf would be built beside it.
let shownBoxes = [];

// A new watch for a new shelf; the boxes of the one before go with it.
export function watchCovers() {
  if (coverWatch) coverWatch.disconnect();
  coverWatch = null;
  soonBoxes.clear();
}

// Boxes within a screen of the view but not in it are filled once the frame
// that shows the view has been drawn: filled with the view, they would double
// the cost of the frame the user waits for, and nobody sees them yet.
const soonBoxes = new Set();
let soonAsked = false;

function fillSoon(card) {
  soonBoxes.add(card);
  if (soonAsked) return;
  soonAsked = true;
  requestAnimationFrame(() => setTimeout(() => {
    soonAsked = false;
    const boxes = Array.from(soonBoxes);
    soonBoxes.clear();
    for (const box of boxes) if (box.isConnected) nearBox(box);
  }, 0));
}

function inView(place, view) {
  return place.bottom >= view.top && place.top <= view.bottom;
}

export function dropShelf() {
  watchCovers();
  for (const box of shownBoxes) box.replaceChildren();
  shownBoxes = [];
}

// `inside` gives the markup of the box's contents, for a box built empty or
// emptied again once far.
export function fitBox(card, url, inside) {
  shownBoxes.push(card);
  if (typeof url === 'string' && url !== '') {
    coverOf.set(card, url);
    const known = knownRatio(url);
    if (known !== undefined) giveShape(card, known);
  }
  if (typeof inside === 'function') insideOf.set(card, inside);
  if (typeof IntersectionObserver !== 'function') {
    nearBox(card);
    return;
  }
  if (!coverWatch) {
    const main = document.getElementById('main');
    coverWatch = new IntersectionObserver((seen) => {
      const view = main.getBoundingClientRect();
      for (const entry of seen) {
        if (!entry.isIntersecting) {
          soonBoxes.delete(entry.target);
          farBox(entry.target);
        } else if (inView(entry.boundingClientRect, view)) nearBox(entry.target);
        else fillSoon(entry.target);
      }
    }, { root: main, rootMargin: '100% 0px' });
  }
  coverWatch.observe(card);
}

// A shelf's grid once in the page: its boxes turn under the pointer and the
// focus, and those in view are filled for the first frame.
export function showShelf(grid) {
  readyTurns(grid);
  nearNow(grid);
}

// The boxes of the first screenful are marked near at once, from one layout,
// so that the first frame draws them with their pictures instead of waiting
// for the watch's first report a frame later; those within the watch's reach
// below or above follow once that frame is drawn.
function nearNow(grid) {
  const main = document.getElementById('main');
  if (!main || !grid.isConnected) return;
  const view = main.getBoundingClientRect();
  // Every place is read before any box is filled: a box filled between two
  // readings would make the next one lay the page out again.
  const now = [];
  const soon = [];
  for (const box of grid.children) {
    if (!box.classList.contains('game-box')) continue;
    const place = box.getBoundingClientRect();
    if (place.top > view.bottom + view.height) break;
    if (inView(place, view)) now.push(box);
    else if (place.bottom >= view.top - view.height) soon.push(box);
  }
  for (const box of now) {
    box.removeAttribute('data-still');
    nearBox(box);
  }
  for (const box of soon) fillSoon(box);
}

// A box filled at once, for a focus given back inside it.
export function fillBox(card) {
  if (insideOf.has(card)) nearBox(card);
}

// The sheet holds a box's faces and pictures back until it is marked near (an
// attribute, so the box's classes keep saying only what it shows); its shape
// is measured once.
function nearBox(card) {
  if (card.hasAttribute('data-near')) return;
  card.dataset.near = '';
  const inside = insideOf.get(card);
  if (inside && card.hasAttribute('data-later')) {
    const { rest, turn } = inside();
    const template = document.createElement('template');
    template.innerHTML = rest;
    turnOf.set(card, turn);
    card.replaceChildren(fillIcons(template.content, TURN_ONLY));
    card.removeAttribute('data-later');
  }
  // Filled under a pointer already there, it turns with its parts.
  if (card.matches(':hover')) turnBox(card);
  const url = coverOf.get(card);
  if (url !== undefined && card.style.aspectRatio === '') shapeBox(card, url);
}

// A box a screen or more away is emptied again, unless the user is on it (the
// focus in one of its buttons, the pointer over it).
function farBox(card) {
  delete card.dataset.near;
  if (!insideOf.has(card) || card.hasAttribute('data-later')) return;
  if (card.contains(document.activeElement) || card.matches(':hover')) return;
  card.replaceChildren();
  card.setAttribute('data-later', '');
}

// What shows only while the pointer or the focus is on a box (its spine, back
// and top, the sheen, the icons of its tools and of its play button) is added
// when one of them first reaches it, before the frame that starts the turn: at
// rest those parts are hidden, yet styling and laying them out for every box in
// view was a third of the cost of the shelf's first frame. A box's parts wait
// here from its filling until its turn.
const TURN_ONLY = '.game-tools, .game-play';
const turnOf = new WeakMap();

function turnBox(card) {
  const box = card.querySelector('.box3d');
  const turn = turnOf.get(card);
  if (!box || !turn) return;
  turnOf.delete(card);
  const template = document.createElement('template');
  template.innerHTML = turn;
  const shade = box.querySelector('.game-shade');
  if (shade) shade.after(template.content.querySelector('.box-sheen'));
  box.append(template.content);
  fillIcons(card);
}

// The shelf's boxes get their turning parts from the grid's own listeners.
function readyTurns(grid) {
  const reach = (event) => {
    const card = event.target instanceof Element ? event.target.closest('.game-box') : null;
    if (card && card.parentElement === grid) turnBox(card);
  };
  grid.addEventListener('pointerover', reach);
  grid.addEventListener('focusin', reach);
}

// A game drawn as a boxed case, at first empty: its contents (`boxInside`) are
// given to `fitBox` for when it comes near. It enters with the screen only if
// it is in view then (`showShelf`): each entrance is a layer of the engine's own
// for its length, and those of boxes nobody sees cost the first frames.
export function emptyBoxHtml(label, extra) {
  return `<div class="game-card game-box${extra || ''}" tabindex="0" role="button" aria-label="${esc(label)}" data-later="" data-still=""></div>`;
}

// A box's contents: at rest, the front with the cover and whatever the caller
// puts over it; for its turn, the sheen over the cover, the spine with the name,
// the empty back and top.
export function boxInside(game, front) {
  return {
    rest: `<div class="box3d"><div class="box-front">${boxCover(game)}<div class="game-shade"></div>${front}</div></div>`,
    turn: `<div class="box-sheen"></div><div class="box-spine" aria-hidden="true"><span class="spine-band"></span>`
      + `<span class="spine-name" data-no-tr>${esc(game.name)}</span><img class="spine-logo" src="logo.svg" alt="" width="15" height="15"></div>`
      + `<div class="box-back" aria-hidden="true"></div><div class="box-top" aria-hidden="true"></div>`,
  };
}
