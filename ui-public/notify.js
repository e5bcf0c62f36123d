// The notice card: drawn for each "zelk-notice" event, and at load for the notice
// already on screen (notify_current). seq keeps one notice from being drawn twice.
(function () {
  const shell = window.__ZELK__;
  const $ = (id) => document.getElementById(id);
  const TROPHY = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' +
    '<path d="M6 9H4.5a2.5 2.5 0 0 1 0-5H6"/><path d="M18 9h1.5a2.5 2.5 0 0 0 0-5H18"/><path d="M4 22h16"/>' +
    '<path d="M10 14.66V17c0 .55-.47.98-.97 1.21C7.85 18.75 7 20.24 7 22"/><path d="M14 14.66V17c0 .55.47.98.97 1.21C16.15 18.75 17 20.24 17 22"/>' +
    '<path d="M18 2H6v7a6 6 0 0 0 12 0V2Z"/></svg>';
  let last = 0;

  function from(place) {
    if (place.endsWith('right')) return 'translate(26px, 0)';
    if (place.endsWith('left')) return 'translate(-26px, 0)';
    if (place.startsWith('bottom')) return 'translate(0, 22px)';
    return 'translate(0, -22px)';
  }

  function draw(n) {
    if (!n || n.seq === last) return;
    last = n.seq;
    const note = $('note');
    $('head').textContent = n.heading;
    $('name').textContent = n.name;
    $('game').textContent = n.game;
    const score = $('score');
    if (n.score) {
      score.textContent = n.score + ' G';
      score.hidden = false;
    } else {
      score.textContent = '';
      score.hidden = true;
    }
    const pic = $('pic');
    if (n.icon_url) {
      pic.innerHTML = '';
      pic.style.backgroundImage = 'url("' + String(n.icon_url).replace(/["\\]/g, '') + '")';
    } else {
      pic.style.backgroundImage = '';
      pic.innerHTML = TROPHY;  // the icon set (mark) comes with the front-end
    }
    note.style.zoom = n.scale ? n.scale : 1;
    note.style.setProperty('--from', from(n.place || 'right'));
    note.hidden = false;
    note.className = 'note';
    void note.offsetWidth;
    note.className = 'note life';
  }

  if (!shell) return;
  shell.event.listen('zelk-notice', (e) => draw(e.payload));
  shell.core.invoke('notify_current').then(draw, () => {});
})();
