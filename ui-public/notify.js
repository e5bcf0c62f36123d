// The notice card: drawn for each "zelk-notice" event, and at load for the notice
// already on screen (notify_current), since the window is built for the first
// notice and its event may come before this page listens. seq keeps one notice
// from being drawn twice.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  let last = 0;

  function shell() {
    const s = window.__ZELK__;
    return s && typeof s === 'object' ? s : null;
  }

  const text = (value) => (value === undefined || value === null ? '' : String(value));

  // A CSS url() of outside data: quotes, backslashes and line breaks escaped, so
  // an address can never close the url and add rules of its own.
  function cssUrl(address) {
    return 'url("' + String(address).replace(/["\\\n\r\f]/g, (char) => '\\' + char.charCodeAt(0).toString(16) + ' ') + '")';
  }

  function from(place) {
    if (place.endsWith('right')) return 'translate(26px, 0)';
    if (place.endsWith('left')) return 'translate(-26px, 0)';
    if (place.startsWith('bottom')) return 'translate(0, 22px)';
    return 'translate(0, -22px)';
  }

  // The heading keeps one line whatever its language or length: first set
  // tighter, then smaller, down to a floor; past that its end is cut with an
  // ellipsis. The card's zoom scales both sides of the comparison alike.
  const SPACINGS = [0.12, 0.09, 0.06, 0.03];
  function fitHeading() {
    const h = $('head');
    h.style.letterSpacing = '';
    h.style.fontSize = '';
    const fits = () => h.scrollWidth <= h.clientWidth;
    for (const ls of SPACINGS) {
      h.style.letterSpacing = ls + 'em';
      if (fits()) return;
    }
    for (let px = 10.5; px >= 8; px -= 0.5) {
      h.style.fontSize = px + 'px';
      if (fits()) return;
    }
  }

  function draw(notice) {
    if (!notice || typeof notice !== 'object' || notice.seq === last) return;
    last = notice.seq;
    if (window.zelkTheme && typeof window.zelkTheme.apply === 'function') window.zelkTheme.apply();
    $('head').textContent = text(notice.heading);
    $('name').textContent = text(notice.name);
    $('game').textContent = text(notice.game);
    const score = $('score');
    const points = Number(notice.score) || 0;
    score.textContent = points !== 0 ? points + ' G' : '';
    score.hidden = points === 0;
    const pic = $('pic');
    if (notice.icon_url) {
      pic.replaceChildren();
      pic.style.backgroundImage = cssUrl(notice.icon_url);
    } else {
      pic.style.backgroundImage = '';
      pic.innerHTML = typeof zelkIcon === 'function' ? zelkIcon(notice.mark ? String(notice.mark) : 'trophy', 30) : '';
    }
    const note = $('note');
    const scale = Number(notice.scale);
    note.style.zoom = Number.isFinite(scale) && scale > 0 ? String(scale) : '1';
    note.style.setProperty('--from', from(typeof notice.place === 'string' && notice.place ? notice.place : 'right'));
    // Once the translation engine has put the heading in the page's language.
    queueMicrotask(fitHeading);
    // The whole entrance replays for every notice, also in the middle of one.
    note.hidden = false;
    note.className = 'note';
    void note.offsetWidth;
    note.className = 'note life';
  }

  // The theme's font may come after the first notice, with other widths.
  if (document.fonts) document.fonts.addEventListener('loadingdone', () => { if (last) fitHeading(); });

  const native = shell();
  if (!native) return;
  try {
    if (native.event && typeof native.event.listen === 'function') {
      Promise.resolve(native.event.listen('zelk-notice', (event) => draw(event && event.payload))).catch(() => {});
    }
    if (native.core && typeof native.core.invoke === 'function') {
      Promise.resolve(native.core.invoke('notify_current')).then(draw, () => {});
    }
  } catch {
    // no bridge, no notice
  }
})();
