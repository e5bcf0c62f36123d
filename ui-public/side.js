// Side panel: takes the folded or open state stored by the last fold, at once,
// and labels the logo button to match.
(function () {
  'use strict';
  const side = document.getElementById('side');
  const btn = document.getElementById('logo-btn');
  if (!side || !btn) return;
  let stored = null;
  try {
    stored = window.localStorage.getItem('zelk.side');
  } catch (e) {
    stored = null;
  }
  if (stored === 'folded') side.classList.add('collapsed');
  const folded = side.classList.contains('collapsed');
  const label = folded ? 'Déplier le panneau' : 'Replier le panneau';
  btn.setAttribute('aria-expanded', folded ? 'false' : 'true');
  btn.setAttribute('title', label);
  btn.setAttribute('aria-label', label);
})();
