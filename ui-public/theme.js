// Lays the user's chosen theme over the built-in sheet. The native side filters the
// theme and answers null for the built-in one; every failure falls back on the
// built-in look without a word, and the caller decides what to show.
(function () {
  'use strict';

  // Set while the shown theme is the user's own inline sheet, or a user theme that
  // failed: both are fetched again when the window comes back to the front, so an
  // edit made in another program shows up and a broken theme is retried.
  let own = false;

  function fetchSheet() {
    const shell = window.__ZELK__;
    if (!shell || !shell.core || typeof shell.core.invoke !== 'function') return Promise.resolve(null);
    let pending;
    try {
      pending = shell.core.invoke('theme_css');
    } catch {
      return Promise.resolve(null);
    }
    return Promise.resolve(pending).then(
      (reply) => (reply !== null && typeof reply === 'object' ? reply : null),
      () => null);
  }

  function apply() {
    return fetchSheet().then((reply) => {
      // Swapped in one step after the reply: overlapping calls never leave two
      // sheets, and the reply that arrives last wins.
      const old = document.getElementById('theme-extra');
      if (old) old.remove();
      own = reply !== null && !reply.href;
      if (reply === null || reply.error) return reply;
      let sheet;
      if (reply.href) {
        sheet = document.createElement('link');
        sheet.rel = 'stylesheet';
        sheet.href = String(reply.href);
      } else {
        sheet = document.createElement('style');
        sheet.textContent = reply.css == null ? '' : String(reply.css);
      }
      sheet.id = 'theme-extra';
      (document.head || document.documentElement).appendChild(sheet);
      return reply;
    });
  }

  window.zelkTheme = Object.freeze({ apply });

  apply();
  window.addEventListener('focus', () => { if (own) apply(); });
})();
