// Stand-in page until the real front-end lands: shows the version and binds the
// title bar to the current window.
(function () {
  const shell = window.__ZELK__;
  const version = document.getElementById('zelk-version');
  if (!shell) {
    version.textContent = 'Zelk';
    return;
  }
  shell.core.invoke('zelk_version').then(
    (v) => { version.textContent = 'Zelk ' + v; },
    (e) => { version.textContent = String(e); });
  const win = shell.window.getCurrent();
  document.getElementById('tb-min').addEventListener('click', () => win.minimize());
  document.getElementById('tb-max').addEventListener('click', () => win.toggleMaximize());
  document.getElementById('tb-close').addEventListener('click', () => win.close());
})();
