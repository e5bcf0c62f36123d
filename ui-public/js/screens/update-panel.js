// The update panel of the settings screen.

import { el, errorText, esc, fmt, megabytes } from '../helpers.js';
import { invoke } from '../shell.js';

// Update panel: the installed version, a search on demand, the offer with its
// size and notes, and the install that ends with the program restarting.
function updateNotes(notes) {
  if (!notes || typeof notes !== 'object' || Array.isArray(notes)) return '';
  const tag = typeof window.ZELK_LOCALE === 'string' && window.ZELK_LOCALE ? window.ZELK_LOCALE : '';
  const two = tag ? tag.slice(0, 2) : 'fr';
  for (const key of [tag, two, 'en', 'fr']) {
    if (key && Object.hasOwn(notes, key) && typeof notes[key] === 'string' && notes[key].trim() !== '') return notes[key];
  }
  return '';
}

export async function zelkUpdate(main) {
  const line = document.getElementById('zelk-version');
  const version = (line ? line.textContent : '').trim().replace(/^Zelk\s*/, '');
  const row = el(`<div class="row update"><div class="txt"><span class="lbl">Mettre à jour Zelk`
    + (version ? `<span class="badge">${esc(fmt('{0} installée', version))}</span>` : '') + `</span>`
    + `<span class="about">Zelk cherche sa nouvelle version sur son serveur, vérifie qu’elle vient bien de son créateur (signature), puis se ferme et redémarre dessus. Tes jeux et tes réglages ne sont pas touchés.</span>`
    + `<span class="about now" hidden></span></div>`
    + `<div class="actions"><button class="btn">Rechercher une mise à jour</button></div></div>`);
  const txt = row.querySelector('.txt');
  const now = row.querySelector('.now');
  const actions = row.querySelector('.actions');
  const search = actions.querySelector('.btn');
  const show = (cls, text) => {
    now.hidden = false;
    now.replaceChildren(el(`<span class="pill ${cls}">${esc(text)}</span>`));
  };
  const clear = () => {
    for (const piece of row.querySelectorAll('.update-install, .update-notes')) piece.remove();
  };
  search.addEventListener('click', () => {
    search.disabled = true;
    search.textContent = 'Recherche…';
    clear();
    invoke('update_check').then((offer) => {
      const newer = offer && typeof offer === 'object' ? offer.newer : null;
      if (!newer || typeof newer !== 'object') {
        show('ok', 'Zelk est à jour.');
        return;
      }
      show('ok', fmt('Zelk {0} est disponible ({1}).', newer.version, megabytes(Number(newer.size) / 1048576)));
      const notes = updateNotes(newer.notes);
      if (notes) {
        const shownNotes = el(`<span class="about update-notes" data-no-tr></span>`);
        shownNotes.textContent = notes;
        txt.append(shownNotes);
      }
      const install = el(`<button class="play small update-install">Installer et redémarrer</button>`);
      install.addEventListener('click', () => {
        install.disabled = true;
        search.disabled = true;
        install.textContent = 'Téléchargement et vérification…';
        // On success the new version starts and this program ends: nothing to do.
        invoke('update_install').catch((error) => {
          show('ko', errorText(error));
          install.remove();
          search.disabled = false;
        });
      });
      actions.prepend(install);
    }, (error) => {
      show('ko', errorText(error));
    }).then(() => {
      search.disabled = false;
      search.textContent = 'Rechercher une mise à jour';
    });
  });
  main.append(row);
}
