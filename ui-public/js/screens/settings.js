// The settings screen: start-up, sounds, the achievement notice, Discord, Zelk's
// update and the themes.

import { el, errorText, esc, fmt, icon, sound } from '../helpers.js';
import { call, invoke, state, toast } from '../shell.js';
import { zelkUpdate } from './update-panel.js';

// What the native side stores when nothing is stored yet; a reply that lacks a
// key takes it from here, since every save must carry all eight keys.
const LAUNCHER_DEFAULTS = {
  intro: true, sounds: true, notice_place: 'right', notice_size: 'medium',
  hover: true, discord: false, discord_app: '', theme: 'zelk',
};

const NOTICE_PLACES = [
  ['top-left', 'En haut à gauche'], ['top', 'En haut au centre'], ['top-right', 'En haut à droite'],
  ['left', 'À gauche au milieu'], ['right', 'À droite au milieu'],
  ['bottom-left', 'En bas à gauche'], ['bottom', 'En bas au centre'], ['bottom-right', 'En bas à droite'],
];

const NOTICE_SIZES = [['small', 'Petite'], ['medium', 'Moyenne'], ['large', 'Grande']];

// Status of the Discord presence -> pill class and text.
const DISCORD_STATES = {
  off: ['', 'Désactivé.'],
  no_id: ['ko', 'Il manque l’ID de l’application Discord (ci-dessous).'],
  no_discord: ['ko', 'Discord n’est pas ouvert sur ce PC : Zelk réessaie toutes les 15 secondes.'],
  refused: ['ko', 'Discord refuse cet ID : vérifie que c’est bien l’« Application ID » de ton application.'],
  ready: ['ok', 'Connecté à Discord. Rien n’est affiché tant qu’aucun jeu ne tourne.'],
  showing: ['ok', 'Connecté : ton jeu est affiché sur ton profil Discord.'],
};

// The native side runs commands side by side, so two saves sent at once may
// land in either order and an older record could undo a newer change. Saves
// therefore leave one after the other, each with the whole record as it stood
// at its change; a failed one shows its toast and the next goes on.
let launcherChain = Promise.resolve();

// Queues a step behind the saves already sent; the promise of its own outcome.
function inLauncherChain(step) {
  const done = launcherChain.then(step);
  launcherChain = done.catch(() => {});
  return done;
}

function saveLauncher(chosen, after) {
  const player = window.zelkSound;
  if (player && typeof player.set === 'function') player.set(chosen);
  const settings = JSON.parse(JSON.stringify(chosen));
  return inLauncherChain(() => call('set_launcher_settings', { settings }).then(after));
}

export function settingRow(label, about, control) {
  const row = el(`<div class="row"><div class="txt"><span class="lbl">${esc(label)}</span>`
    + `<span class="about">${esc(about)}</span></div></div>`);
  if (control) row.append(control);
  return row;
}

export function switchButton(on, label) {
  const button = el(`<button class="switch${on ? ' on' : ''}" role="switch" aria-checked="${on ? 'true' : 'false'}" data-sound="toggle"><span></span></button>`);
  if (label) button.setAttribute('aria-label', label);
  return button;
}

function setSwitch(button, on) {
  button.classList.toggle('on', on);
  button.setAttribute('aria-checked', on ? 'true' : 'false');
}

function toggle(chosen, key, label, about, save, changed) {
  const button = switchButton(chosen[key] === true);
  button.addEventListener('click', () => {
    chosen[key] = chosen[key] !== true;
    setSwitch(button, chosen[key]);
    if (changed) changed(chosen[key]);
    save(chosen);
  });
  return settingRow(label, about, button);
}

function choice(chosen, key, label, about, options, save) {
  const sel = el(`<select aria-label="${esc(label)}">`
    + options.map(([value, text]) => `<option value="${esc(value)}"${value === chosen[key] ? ' selected' : ''}>${esc(text)}</option>`).join('')
    + `</select>`);
  sel.addEventListener('change', () => {
    chosen[key] = sel.value;
    sound('toggle');
    save(chosen);
  });
  return settingRow(label, about, sel);
}

export async function launcher(main) {
  const round = launcher.round = (launcher.round || 0) + 1;
  const current = () => round === launcher.round && state.tab === 'launcher';
  main.append(el(`<h1>Paramètres</h1>`),
    el(`<p class="lead">Les réglages de Zelk : démarrage, sons, notification de succès, Discord et mises à jour.</p>`));
  let reply;
  try {
    // A save still on its way would make the read older than the screen's last change.
    await launcherChain;
    reply = await call('launcher_settings');
  } catch {
    return;
  }
  if (!current()) return;
  const chosen = Object.assign({}, LAUNCHER_DEFAULTS, reply && typeof reply === 'object' ? reply : {});
  const save = (settings) => saveLauncher(settings).catch(() => {});

  main.append(el(`<h2>Démarrage</h2>`),
    toggle(chosen, 'intro', 'Animation au démarrage', 'Le logo apparaît en fondu puis coule comme de la lave pour laisser place à la fenêtre (environ 4 secondes, avec son son). Coupe-la si tu veux arriver tout de suite sur l’accueil.', save),
    el(`<h2>Sons</h2>`),
    toggle(chosen, 'sounds', 'Sons de Zelk', 'Un son pour les clics, les onglets, le lancement d’un jeu, les confirmations et les erreurs. Utile pour savoir sans regarder qu’une action est passée.', save),
    toggle(chosen, 'hover', 'Son au survol', 'Un son très léger quand le pointeur passe sur un onglet, une carte ou le bouton Jouer. Coupe-le si tu le trouves trop présent.', save),
    el(`<h2>Notification de succès</h2>`),
    choice(chosen, 'notice_place', 'Emplacement', 'Où elle apparaît sur l’écran principal, par-dessus le jeu.', NOTICE_PLACES, save),
    choice(chosen, 'notice_size', 'Taille', 'Petite pour la garder discrète, grande pour la voir de loin.', NOTICE_SIZES, save));
  const test = el(`<button class="btn" data-sound="">${icon('bell', 16)} Tester la notification</button>`);
  test.addEventListener('click', () => { call('test_notice').catch(() => {}); });
  main.append(settingRow('Essayer', 'Montre une notification avec ces réglages.', test));

  discordSection(main, chosen, save);

  main.append(el(`<h2>Mise à jour de Zelk</h2>`));
  await zelkUpdate(main);
  if (!current()) return;

  main.append(el(`<h2>Thème</h2>`));
  let list = [];
  try {
    const themes = await call('themes');
    if (Array.isArray(themes)) list = themes;
  } catch {
    // The toast is shown; the list keeps the stored theme alone.
  }
  if (!current()) return;
  const ids = [];
  for (const theme of list) {
    const id = theme && typeof theme.id === 'string' ? theme.id : '';
    if (id && !ids.includes(id)) ids.push(id);
  }
  if (!ids.includes(chosen.theme)) ids.push(chosen.theme);
  const themeName = (id) => (id === 'zelk' ? 'Zelk' : id);
  const sel = el(`<select aria-label="Thème">`
    + ids.map((id) => `<option value="${esc(id)}"${id === chosen.theme ? ' selected' : ''}${id === 'zelk' ? '' : ' data-no-tr'}>${esc(themeName(id))}</option>`).join('')
    + `</select>`);
  sel.addEventListener('change', () => {
    chosen.theme = sel.value;
    sound('toggle');
    // The sheet is built from the stored settings: applied once its own save has
    // landed, and before the next save leaves, so two quick choices end on the last.
    saveLauncher(chosen, applyTheme).catch(() => {});
  });
  main.append(settingRow('Thème', 'Les couleurs et la police de Zelk. « Zelk » est le thème d’origine ; les autres arrivent avec les mises à jour ou viennent de ton dossier.', sel));
  const open = el(`<button class="btn">Ouvrir le dossier</button>`);
  open.addEventListener('click', () => {
    call('open', { target: 'themes' })
      .then(() => invoke('themes'))
      .then((themes) => {
        if (!Array.isArray(themes)) return;
        const have = new Set(Array.from(sel.options, (option) => option.value));
        for (const theme of themes) {
          const id = theme && typeof theme.id === 'string' ? theme.id : '';
          if (!id || have.has(id)) continue;
          have.add(id);
          sel.append(el(`<option value="${esc(id)}" data-no-tr>${esc(id)}</option>`));
        }
      })
      .catch(() => {});
  });
  main.append(settingRow('Tes thèmes', 'Pour créer tes couleurs : le dossier contient un thème prêt à modifier avec un éditeur de texte, et l’explication. Un thème ne change que les couleurs et la police, même s’il vient de quelqu’un d’autre.', open));
}

function applyTheme() {
  const theme = window.zelkTheme;
  if (!theme || typeof theme.apply !== 'function') return null;
  return Promise.resolve(theme.apply()).then((sheet) => {
    if (!sheet || typeof sheet !== 'object') return;
    if (sheet.error) toast(errorText(sheet.error), true);
    else if (Number(sheet.ignored)) toast(fmt('Lignes de ce thème non reconnues, donc ignorées : {0}', Number(sheet.ignored)), true);
  }, () => {});
}

function discordSection(main, chosen, save) {
  const now = el(`<span class="about now" id="discord-now"></span>`);
  const row = el(`<div class="row"><div class="txt"><span class="lbl">Statut Discord (Rich Presence)</span>`
    + `<span class="about">Pendant que tu joues, ton profil Discord affiche le jeu et le temps de jeu. Tes amis voient à quoi tu joues ; coupe-le si tu préfères rester discret. Discord doit être ouvert sur ce PC.</span>`
    + `</div></div>`);
  row.querySelector('.txt').append(now);
  const sw = switchButton(chosen.discord === true);
  row.append(sw);
  const field = el(`<input class="text-in" inputmode="numeric" maxlength="24" placeholder="ex. 1234567890123456789" aria-label="ID de l’application Discord">`);
  field.value = typeof chosen.discord_app === 'string' ? chosen.discord_app : '';
  const list = el(`<div class="list"></div>`);
  list.append(settingRow('ID de l’application Discord', 'Discord n’affiche un statut qu’au nom d’une application. Crée-la une fois sur https://discord.com/developers/applications (« New Application ») : le nom que tu lui donnes s’affiche en titre (« Joue à … »). Copie ensuite son « Application ID » ici.', field));
  list.hidden = chosen.discord !== true;
  const later = () => {
    setTimeout(() => discordRefresh(now), 6000);
    setTimeout(() => discordRefresh(now), 12000);
  };
  sw.addEventListener('click', () => {
    chosen.discord = chosen.discord !== true;
    setSwitch(sw, chosen.discord);
    list.hidden = !chosen.discord;
    save(chosen);
    later();
  });
  field.addEventListener('change', () => {
    // The native side keeps the first 24 digits; the field shows what is kept.
    const digits = field.value.replace(/[^0-9]/g, '').slice(0, 24);
    field.value = digits;
    chosen.discord_app = digits;
    save(chosen);
    later();
  });
  main.append(el(`<h2 data-no-tr>Discord</h2>`), row, list);
  discordRefresh(now);
}

function discordRefresh(now) {
  if (!document.contains(now)) return;
  invoke('discord_state').then((reply) => reply, () => 'off').then((reply) => {
    if (!document.contains(now)) return;
    const status = typeof reply === 'string' && reply !== '' ? reply : 'off';
    const [cls, text] = Object.hasOwn(DISCORD_STATES, status) ? DISCORD_STATES[status] : ['', status];
    now.replaceChildren(el(`<span class="pill${cls ? ' ' + cls : ''}">${esc(text)}</span>`));
  });
}
