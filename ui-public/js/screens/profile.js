// The profile screen.

import { el, errorText, esc, fmt, icon, locale, playedFor } from '../helpers.js';
import { ask, call, invoke, render, renderTabs, state, toast } from '../shell.js';
import { settingRow, switchButton } from './settings.js';

// Profile: the sign-in card, the own profile, the friends lists and the page of
// any member, all read from the account server through the `account` command.
const COLOURS = ['violet', 'pink', 'orange', 'lilac', 'gold', 'green', 'coral', 'blue'];

const SHARE = [[0, 'Personne'], [1, 'Mes amis'], [2, 'Tous les membres']];

// Replies of the account server are read defensively: a field of another type
// is taken as missing.
function replyRecord(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

function memberList(value) {
  return Array.isArray(value) ? value.filter((item) => item && typeof item === 'object' && !Array.isArray(item)) : [];
}

function replyNumber(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

function pseudoOf(member) {
  return typeof member.pseudo === 'string' ? member.pseudo : '';
}

function accountDo(action, who, data) {
  const args = { action };
  if (who !== undefined) args.who = who;
  if (data !== undefined) args.data = data;
  return invoke('account', args);
}

function redrawProfile() {
  renderTabs();
  if (state.tab === 'profile') render();
}

export async function profile(main) {
  const round = profile.round = (profile.round || 0) + 1;
  const current = () => round === profile.round && state.tab === 'profile';
  const page = el(`<div class="ach-page"></div>`);
  main.append(el(`<h1>Profil</h1>`), page);
  if (!(state.account && state.account.signed_in === true)) {
    signedOut(page);
    return;
  }
  const part = state.profilePart === 'friends' || state.profilePart === 'member' ? state.profilePart : 'me';
  try {
    if (part === 'member') {
      const reply = await accountDo('profile', state.member);
      if (!current()) return;
      memberPage(page, replyRecord(reply));
      return;
    }
    const me = replyRecord(await accountDo('me'));
    if (!current()) return;
    state.account.requests = Math.max(0, Math.floor(replyNumber(me.requests)));
    renderTabs();
    page.append(partSelector(part, state.account.requests));
    if (part === 'friends') {
      const lists = await accountDo('friends');
      if (!current()) return;
      friendsPage(page, replyRecord(lists));
    } else {
      myProfile(page, me);
    }
  } catch (error) {
    if (!current()) return;
    await profileState();
    if (!current()) return;
    if (state.account.signed_in !== true) {
      toast(errorText(error), true);
      render();
      return;
    }
    const card = el(`<section class="card"><p class="bio">${esc(errorText(error))}</p><div class="hero-actions">`
      + `<button class="btn" data-a="again">Réessayer</button>`
      + (part === 'member' ? `<button class="btn" data-a="back">Retour aux amis</button>` : '')
      + `</div></section>`);
    card.querySelector('[data-a="again"]').addEventListener('click', render);
    const back = card.querySelector('[data-a="back"]');
    if (back) back.addEventListener('click', () => { state.profilePart = 'friends'; render(); });
    page.append(card);
  }
}

function partSelector(part, requests) {
  const seg = el(`<div class="seg" role="tablist" aria-label="Parties du profil"></div>`);
  for (const [id, label, drawing] of [['me', 'Mon profil', 'user-round'], ['friends', 'Amis', 'users-round']]) {
    const on = id === part;
    const button = el(`<button class="seg-btn${on ? ' on' : ''}" role="tab" aria-selected="${on ? 'true' : 'false'}" data-sound="page">`
      + `${icon(drawing, 16)}${esc(label)}${id === 'friends' && requests ? `<span class="badge">${esc(requests)}</span>` : ''}</button>`);
    button.addEventListener('click', () => {
      if (on) return;
      state.profilePart = id;
      render();
    });
    seg.append(button);
  }
  return seg;
}

function signedOut(page) {
  const card = el(`<section class="card profile-in"><h2>Connecte-toi pour avoir un profil et des amis</h2>`
    + `<p>La connexion se fait dans ton navigateur, sur le site de Zelk : Zelk ne voit jamais ton mot de passe. Un compte n’est pas nécessaire pour la bibliothèque et les succès, et tes temps de jeu ne sont partagés que si tu l’actives.</p>`
    + `</section>`);
  if (state.signingIn) {
    card.append(el(`<p class="muted" role="status">Termine la connexion dans ton navigateur.</p>`));
    const cancel = el(`<div class="hero-actions"><button class="btn">Annuler</button></div>`);
    cancel.querySelector('button').addEventListener('click', () => { call('account_cancel').catch(() => {}); });
    card.append(cancel);
  } else {
    const go = el(`<div class="hero-actions"><button class="play small">Se connecter ou créer un compte</button></div>`);
    go.querySelector('button').addEventListener('click', signIn);
    card.append(go);
  }
  page.append(card);
}

function signIn() {
  state.signingIn = true;
  if (state.tab === 'profile') render();
  invoke('account_sign_in').then((ok) => ok === true, (error) => {
    toast(errorText(error), true);
    return false;
  }).then((ok) => {
    state.signingIn = false;
    return profileState().then(() => {
      if (ok) toast('Zelk est connecté à ton compte.');
      redrawProfile();
    });
  });
}

function avatar(member, extra) {
  const colour = Number.isInteger(member.colour) && member.colour >= 0 && member.colour < COLOURS.length ? member.colour : 0;
  const first = Array.from(pseudoOf(member))[0] || '';
  return `<span class="avatar${extra ? ' ' + esc(extra) : ''}" aria-hidden="true" data-no-tr style="--c:var(--${COLOURS[colour]})">`
    + `${esc(first.toUpperCase())}</span>`;
}

function presence(member) {
  if (typeof member.playing === 'string' && member.playing !== '') {
    return `<span class="online on">Joue à <b data-no-tr>${esc(member.playing)}</b></span>`;
  }
  if (member.online === null || member.online === undefined) return '';
  return member.online === true ? `<span class="online on">En ligne</span>` : `<span class="online">Hors ligne</span>`;
}

function profileTop(member, line) {
  const bio = typeof member.bio === 'string' ? member.bio : '';
  return el(`<div class="ach-sum">${avatar(member, 'big')}<div class="ach-sum-body">`
    + `<h2 data-no-tr>${esc(pseudoOf(member))}</h2>${line || ''}`
    + (bio ? `<p class="bio" data-no-tr>${esc(bio)}</p>` : '') + `</div></div>`);
}

function profileGames(page, member) {
  if (member.shared !== true) return;
  const stat = (value, label) => `<div class="card stat"><span class="stat-v">${esc(value)}</span><span class="muted">${esc(label)}</span></div>`;
  page.append(el(`<div class="stats">`
    + stat(Math.floor(Math.max(0, replyNumber(member.seconds)) / 3600) + ' h', 'Temps de jeu')
    + stat(replyNumber(member.unlocked), 'Succès débloqués')
    + stat(replyNumber(member.score), 'Points Zelk') + `</div>`));
  const games = memberList(member.games);
  if (games.length === 0) return;
  const list = el(`<div class="list"></div>`);
  games.forEach((game, i) => {
    list.append(el(`<div class="row shared-game" style="--i:${Math.min(i, 20)}"><div class="txt">`
      + `<span class="lbl" data-no-tr>${esc(typeof game.name === 'string' ? game.name : '')}</span>`
      + `<span class="about">${esc(playedFor(replyNumber(game.seconds)))}</span></div>`
      + `<span class="shared-count">${icon('trophy', 13)} ${esc(replyNumber(game.unlocked))}</span></div>`));
  });
  page.append(el(`<h2>Jeux</h2>`), list);
}

function myProfile(page, me) {
  const since = replyNumber(me.since);
  let line = '';
  if (since > 0) {
    const date = new Date(since * 1000);
    let text;
    try {
      text = date.toLocaleDateString(locale());
    } catch {
      text = date.toLocaleDateString('fr-FR');
    }
    line = `<span class="muted">${esc(fmt('Membre depuis le {0}', text))}</span>`;
  }
  page.append(profileTop(me, line));
  profileGames(page, me);

  // Every save sends the four keys, from the profile as read with the one change.
  const colour = Number.isInteger(me.colour) && me.colour >= 0 && me.colour < COLOURS.length ? me.colour : 0;
  const share = Number.isInteger(me.share) && me.share >= 0 && me.share < SHARE.length ? me.share : 0;
  const send = (change) => {
    const data = Object.assign({
      bio: typeof me.bio === 'string' ? me.bio : '', colour: replyNumber(me.colour), share: replyNumber(me.share),
      show_playing: me.show_playing === true,
    }, change);
    accountDo('save', undefined, data).then(() => toast('Profil enregistré.'), (error) => toast(errorText(error), true))
      .then(() => { if (state.tab === 'profile') render(); });
  };

  const form = el(`<form class="row"><div class="txt"><span class="lbl">Quelques mots sur toi</span>`
    + `<span class="about">Visible par les autres membres, comme ton pseudo. 160 caractères au plus.</span>`
    + `<input id="bio" class="text-in" maxlength="160" data-no-tr aria-label="Quelques mots sur toi"></div>`
    + `<button class="btn" type="submit">Enregistrer</button></form>`);
  const bio = form.querySelector('#bio');
  bio.value = typeof me.bio === 'string' ? me.bio : '';
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    send({ bio: bio.value });
  });

  const swatches = el(`<div class="swatches" role="group" aria-label="Couleur"></div>`);
  COLOURS.forEach((name, i) => {
    const button = el(`<button class="swatch${i === colour ? ' on' : ''}" style="--c:var(--${name})" aria-pressed="${i === colour ? 'true' : 'false'}" aria-label="${esc(fmt('Couleur {0}', i + 1))}"></button>`);
    button.addEventListener('click', () => { if (i !== colour) send({ colour: i }); });
    swatches.append(button);
  });
  const colourRow = el(`<div class="row"><div class="txt"><span class="lbl">Couleur</span></div></div>`);
  colourRow.append(swatches);

  const shareLabel = 'Jeux, temps de jeu et succès';
  const sel = el(`<select aria-label="${esc(shareLabel)}">`
    + SHARE.map(([value, text]) => `<option value="${value}"${value === share ? ' selected' : ''}>${esc(text)}</option>`).join('') + `</select>`);
  sel.addEventListener('change', () => { send({ share: Number(sel.value) }); });

  const playingLabel = 'En ligne et jeu en cours';
  const sw = switchButton(me.show_playing === true, playingLabel);
  sw.addEventListener('click', () => { send({ show_playing: me.show_playing !== true }); });

  const acts = el(`<div class="actions"><button class="btn" data-a="site">Ouvrir le site</button>`
    + `<button class="btn" data-a="out">Se déconnecter</button></div>`);
  acts.querySelector('[data-a="site"]').addEventListener('click', () => { call('account_site').catch(() => {}); });
  acts.querySelector('[data-a="out"]').addEventListener('click', () => {
    accountDo('sign_out').catch((error) => toast(errorText(error), true)).then(() => profileState()).then(redrawProfile);
  });

  page.append(el(`<h2>Présentation</h2>`), form, colourRow,
    el(`<h2>Ce que tu partages</h2>`),
    settingRow(shareLabel, 'Qui les voit sur ton profil : le nom de tes jeux, leur temps de jeu et le nombre de succès. « Personne » les efface du serveur.', sel),
    settingRow(playingLabel, 'Tes amis, et eux seuls, voient quand Zelk est ouvert et à quoi tu joues.', sw),
    el(`<h2>Compte</h2>`),
    settingRow('Gérer mon compte', 'Mot de passe, adresse e-mail, appareils connectés, copie de tes données et suppression du compte, dans ton navigateur.', acts));
}

function friendsPage(page, lists) {
  const form = el(`<form class="row"><div class="txt"><span class="lbl">Ajouter un ami</span>`
    + `<span class="about">Demande-lui son pseudo exact. Il devra accepter ta demande.</span></div>`
    + `<input id="friend" class="text-in" maxlength="20" placeholder="Pseudo" autocomplete="off" spellcheck="false" aria-label="Pseudo">`
    + `<button class="btn" type="submit">Chercher</button></form>`);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const who = form.querySelector('#friend').value.trim();
    if (!who) return;
    state.member = who;
    state.profilePart = 'member';
    render();
  });
  page.append(form);

  const section = (title, members, buttons) => {
    if (members.length === 0) return;
    const list = el(`<div class="list"></div>`);
    members.forEach((member, i) => list.append(memberRow(member, buttons(pseudoOf(member)), i)));
    page.append(el(`<h2>${esc(title)}</h2>`), list);
  };
  const friends = memberList(lists.friends);
  section('Demandes reçues', memberList(lists.asking), (who) => [
    friendButton('Accepter', 'ask', who, 'Vous êtes amis.', 'play small'),
    friendButton('Refuser', 'part', who, 'Demande refusée.')]);
  section('Mes amis', friends.filter((member) => member.online === true).concat(friends.filter((member) => member.online !== true)), () => []);
  if (friends.length === 0) {
    page.append(el(`<p class="muted">Pas encore d’amis. Cherche un membre par son pseudo, ou donne-lui le tien.</p>`));
  }
  section('Demandes envoyées', memberList(lists.asked), (who) => [
    friendButton('Annuler la demande', 'part', who, 'Demande annulée.')]);
  const blocked = memberList(lists.blocked);
  if (blocked.length > 0) {
    const list = el(`<div class="list"></div>`);
    blocked.forEach((member, i) => {
      const row = el(`<div class="row member" style="--i:${Math.min(i, 20)}"><span class="member-who">${avatar(member)}`
        + `<span class="lbl" data-no-tr>${esc(pseudoOf(member))}</span></span></div>`);
      row.append(friendButton('Débloquer', 'unblock', pseudoOf(member), 'Membre débloqué.'));
      list.append(row);
    });
    page.append(el(`<h2>Membres bloqués</h2>`), list);
  }
}

function memberRow(member, buttons, i) {
  const row = el(`<div class="row member" style="--i:${Math.min(i || 0, 20)}"><button class="member-who">${avatar(member)}`
    + `<span class="txt"><span class="lbl" data-no-tr>${esc(pseudoOf(member))}</span>${presence(member)}</span></button></div>`);
  row.querySelector('.member-who').addEventListener('click', () => {
    state.member = pseudoOf(member);
    state.profilePart = 'member';
    render();
  });
  if (buttons.length) {
    const acts = el(`<div class="actions"></div>`);
    acts.append(...buttons);
    row.append(acts);
  }
  return row;
}

function friendButton(label, action, who, ok, cls = 'btn') {
  const button = el(`<button class="${esc(cls)}">${esc(label)}</button>`);
  button.addEventListener('click', () => {
    button.disabled = true;
    friendDo(action, who, ok);
  });
  return button;
}

// A button that asks before it runs its action; `before` runs once confirmed.
function confirmedButton(label, action, who, ok, dialog, before) {
  const button = el(`<button class="btn danger">${esc(label)}</button>`);
  button.addEventListener('click', () => {
    ask({ title: dialog[0], text: dialog[1], ok: label, danger: true }).then((yes) => {
      if (!yes) return;
      if (before) before();
      button.disabled = true;
      friendDo(action, who, ok);
    });
  });
  return button;
}

function friendDo(action, who, ok) {
  return accountDo(action, who).then(() => toast(ok), (error) => toast(errorText(error), true))
    .then(() => profileState())
    .then(redrawProfile);
}

function memberPage(page, member) {
  const back = el(`<button class="btn ach-back">${icon('arrow-left', 16)} Amis</button>`);
  back.addEventListener('click', () => {
    state.profilePart = 'friends';
    render();
  });
  const top = el(`<div class="ach-top"></div>`);
  top.append(back);
  page.append(top, profileTop(member, presence(member)));
  const relation = typeof member.relation === 'string' ? member.relation : '';
  const who = pseudoOf(member) || String(state.member || '');
  if (relation !== 'me') {
    const acts = el(`<div class="actions"></div>`);
    if (relation === 'asking') {
      acts.append(friendButton('Accepter', 'ask', who, 'Vous êtes amis.', 'play small'),
        friendButton('Refuser', 'part', who, 'Demande refusée.'));
    } else if (relation === 'asked') {
      acts.append(friendButton('Annuler la demande', 'part', who, 'Demande annulée.'));
    } else if (relation === 'none') {
      acts.append(friendButton('Ajouter en ami', 'ask', who, 'Demande envoyée.', 'play small'));
    } else if (relation === 'friends') {
      acts.append(confirmedButton('Retirer de mes amis', 'part', who, 'Retiré de tes amis.',
        ['Retirer ce membre de tes amis ?', 'Il ne verra plus ce que tu partages avec tes amis. Il n’en est pas averti.']));
    }
    acts.append(confirmedButton('Bloquer', 'block', who, 'Membre bloqué.',
      ['Bloquer ce membre ?', 'Il ne pourra plus voir ton profil ni t’ajouter, et il sera retiré de tes amis. Il n’en est pas averti.'],
      () => { state.profilePart = 'friends'; }));
    page.append(acts);
  }
  if (member.shared === true) profileGames(page, member);
  else if (relation !== 'me') page.append(el(`<p class="muted">Ce membre ne partage pas ses jeux avec toi.</p>`));
}

export function profileState() {
  return invoke('account_state').then(
    (account) => {
      state.account = Object.assign({}, state.account, account && typeof account === 'object' ? account : {});
    },
    () => { state.account = { open: false }; })
    .then(() => {
      if (state.account.signed_in !== true) state.account.requests = 0;
    });
}
