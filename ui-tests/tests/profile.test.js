// The profile screen against the fake bridge and a fake account server: the
// sign-in card with sign-in and cancel, the own profile and its changes, the
// friends lists, member pages and friend actions, stale and failing replies,
// hostile member texts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, startKit } from '../lib/kit.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const cmds = (app, name) => app.calls.filter((c) => c.cmd === name).map((c) => c.args);
const actions = (app) => cmds(app, 'account').map((a) => [a.action, a.who === undefined ? null : a.who]);

// The account server as the `account` command passes it on: each answer by
// action ("profile:" and the pseudo for member pages); an action missing from
// the table goes to the fake bridge's own reply (for holds).
function accountServer(table) {
  const define = Object.defineProperty;
  window.__server = table;
  Object.defineProperty = function (o, k, d) {
    if (o === window && k === '__ZELK__' && d && d.value) {
      const inner = d.value.core.invoke;
      const invoke = (cmd, args) => {
        const key = cmd === 'account' && args ? (args.action === 'profile' ? 'profile:' + args.who : args.action) : null;
        if (key === null || !Object.hasOwn(window.__server, key)) return inner(cmd, args);
        const r = window.__server[key];
        return inner(cmd, args).then(() => (r && r.$error ? Promise.reject(r.$error) : JSON.parse(JSON.stringify(r))));
      };
      d = { ...d, value: Object.freeze({ ...d.value, core: Object.freeze({ invoke }) }) };
    }
    return define.call(this, o, k, d);
  };
}

async function openProfile({ server = fixture('profile-server.json'), replies = {}, signedIn = true, languages } = {}) {
  const app = await kit.open({
    replies: { account_state: { open: true, signed_in: signedIn }, account: null, ...replies },
    init: `(${accountServer})(${JSON.stringify(server)})`,
    ...(languages ? { languages } : {}),
  });
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  return app;
}

const part = (app, name) => app.page.click(`#main .seg-btn:has-text("${name}")`);
// The member page of a friend, reached from the friends list.
async function openMember(who) {
  const app = await openProfile();
  await part(app, 'Amis');
  await app.tick(0);
  await app.page.click(`#main .member-who:has-text("${who}")`);
  await app.tick(0);
  return app;
}

const onSeg = (app) => app.page.$eval('#main .seg-btn.on', (b) => b.textContent);
const texts = (app, sel) => app.page.$$eval(sel, (l) => l.map((e) => e.textContent.trim()));

test('signed out, the profile shows the sign-in card', async () => {
  const app = await kit.open();
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  assert.equal(await app.text('#main h1'), 'Profil');
  assert.equal(await app.text('#main .profile-in h2'), 'Connecte-toi pour avoir un profil et des amis');
  assert.deepEqual(await texts(app, '#main .profile-in button'), ['Se connecter ou créer un compte']);
  assert.deepEqual(cmds(app, 'account'), [], 'nothing is asked of the server');
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('sign-in then cancel: the status line and Annuler, then the card again without a toast', async () => {
  const app = await openProfile({ signedIn: false, replies: { account_sign_in: { $hold: true }, account_cancel: null } });
  await app.page.click('#main .profile-in .play');
  await app.tick(0);
  assert.equal(await app.text('#main .profile-in [role="status"]'), 'Termine la connexion dans ton navigateur.');
  assert.deepEqual(await texts(app, '#main .profile-in button'), ['Annuler']);
  // Another tab and back: the sign-in is still pending.
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  assert.deepEqual(await texts(app, '#main .profile-in button'), ['Annuler']);
  await app.page.click('#main .profile-in .btn');
  await app.tick(0);
  assert.equal(cmds(app, 'account_cancel').length, 1);
  await app.release('account_sign_in', false);
  assert.deepEqual(await texts(app, '#main .profile-in button'), ['Se connecter ou créer un compte']);
  assert.equal(await app.page.$eval('#toast', (t) => t.className), '');
  assert.equal(cmds(app, 'account_sign_in').length, 1);
  await app.close();
});

test('a sign-in that succeeds shows its toast and the own profile; one that fails shows the error', async () => {
  let app = await openProfile({ signedIn: false, replies: { account_sign_in: { $hold: true } } });
  await app.page.click('#main .profile-in .play');
  await app.tick(0);
  await app.setReply('account_state', { open: true, signed_in: true });
  await app.release('account_sign_in', true);
  assert.equal(await app.text('#toast'), 'Zelk est connecté à ton compte.');
  assert.equal(await app.text('#main .ach-sum h2'), 'Lina');
  assert.equal(await app.text('#tabs .tab:nth-child(4) .badge'), '2');
  await app.close();

  app = await openProfile({ signedIn: false, replies: { account_sign_in: { $error: 'Le navigateur ne s’est pas ouvert.' } } });
  await app.page.click('#main .profile-in .play');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Le navigateur ne s’est pas ouvert.');
  assert.equal(await app.page.$eval('#toast', (t) => t.className), 'show err');
  assert.deepEqual(await texts(app, '#main .profile-in button'), ['Se connecter ou créer un compte']);
  await app.close();
});

test('the own profile: header, shared statistics and games, its rows', async () => {
  const app = await openProfile();
  const got = await app.page.evaluate(() => {
    const q = (s) => document.querySelector('#main ' + s);
    return {
      seg: [...document.querySelectorAll('#main .seg-btn')].map((b) => [b.textContent, b.getAttribute('aria-selected')]),
      avatar: [q('.avatar.big').textContent, q('.avatar.big').style.getPropertyValue('--c'), q('.avatar.big').getAttribute('aria-hidden')],
      line: q('.ach-sum-body .muted').textContent,
      bio: q('.ach-sum .bio').textContent,
      stats: [...document.querySelectorAll('#main .stat')].map((s) => s.textContent),
      games: [...document.querySelectorAll('#main .shared-game')].map((g) => g.textContent.trim()),
      field: [q('#bio').value, q('#bio').maxLength],
      swatches: [...document.querySelectorAll('#main .swatch')].map((s) => s.getAttribute('aria-pressed') + ' ' + s.getAttribute('aria-label')),
      share: q('select').value,
      playing: q('.row .switch').getAttribute('aria-checked'),
    };
  });
  assert.deepEqual(got, {
    seg: [['Mon profil', 'true'], ['Amis2', 'false']],
    avatar: ['L', 'var(--green)', 'true'],
    line: 'Membre depuis le 01/01/2025',
    bio: 'Fan de jeux d’aventure.',
    stats: ['12 hTemps de jeu', '17Succès débloqués', '340Points Zelk'],
    games: ['Outer Wilds10 h de jeu 12', 'Hades2 h 30 min de jeu 5'],
    field: ['Fan de jeux d’aventure.', 160],
    swatches: ['false Couleur 1', 'false Couleur 2', 'false Couleur 3', 'false Couleur 4', 'false Couleur 5',
      'true Couleur 6', 'false Couleur 7', 'false Couleur 8'],
    share: '1',
    playing: 'true',
  });
  assert.deepEqual(actions(app), [['me', null]]);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('each change sends all four keys from the profile with the one change; the current colour sends nothing', async () => {
  const app = await openProfile();
  const saves = () => cmds(app, 'account').filter((a) => a.action === 'save').map((a) => a.data);
  const base = { bio: 'Fan de jeux d’aventure.', colour: 5, share: 1, show_playing: true };
  await app.page.click('#main .swatch:nth-child(6)');
  await app.tick(0);
  assert.deepEqual(saves(), []);
  await app.page.click('#main .swatch:nth-child(2)');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Profil enregistré.');
  await app.page.selectOption('#main select', '2');
  await app.tick(0);
  await app.page.click('#main .row .switch');
  await app.tick(0);
  await app.page.fill('#bio', 'Nouveau texte');
  await app.page.click('#main form button[type="submit"]');
  await app.tick(0);
  assert.deepEqual(saves(), [{ ...base, colour: 1 }, { ...base, share: 2 }, { ...base, show_playing: false }, { ...base, bio: 'Nouveau texte' }]);
  assert.equal(actions(app).filter(([a]) => a === 'me').length, 5, 'each save draws the profile again');
  await app.close();
});

test('a failed save shows the server’s text and the profile is read again', async () => {
  const app = await openProfile({ server: { ...fixture('profile-server.json'), save: { $error: 'Trop d’essais d’affilée : réessaie plus tard.' } } });
  await app.page.click('#main .swatch:nth-child(1)');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Trop d’essais d’affilée : réessaie plus tard.');
  assert.equal(actions(app).filter(([a]) => a === 'me').length, 2);
  await app.close();
});

test('the friends page: requests, friends online first, sent requests and blocked members', async () => {
  const app = await openProfile();
  await part(app, 'Amis');
  await app.tick(0);
  const got = await app.page.evaluate(() => ({
    heads: [...document.querySelectorAll('#main h2')].map((h) => h.textContent),
    rows: [...document.querySelectorAll('#main .list > .row')].map((r) => [
      r.querySelector('.lbl').textContent,
      r.querySelector('.online') ? [r.querySelector('.online').className, r.querySelector('.online').textContent] : null,
      [...r.querySelectorAll(':scope > .actions button, :scope > button.btn')].map((b) => b.className + ':' + b.textContent),
      r.querySelector('.avatar').style.getPropertyValue('--c'),
    ]),
    field: (() => { const f = document.getElementById('friend'); return [f.maxLength, f.placeholder, f.autocomplete, f.spellcheck]; })(),
  }));
  assert.deepEqual(got.heads, ['Demandes reçues', 'Mes amis', 'Demandes envoyées', 'Membres bloqués']);
  assert.deepEqual(got.rows, [
    ['Noa', null, ['play small:Accepter', 'btn:Refuser'], 'var(--pink)'],
    ['Max', ['online on', 'En ligne'], [], 'var(--blue)'],
    ['Sam', ['online', 'Hors ligne'], [], 'var(--orange)'],
    ['Eli', ['online on', 'Joue à Celeste'], [], 'var(--violet)'],
    ['Zoe', null, ['btn:Annuler la demande'], 'var(--lilac)'],
    ['troll', null, ['btn:Débloquer'], 'var(--violet)'],
  ]);
  assert.deepEqual(got.field, [20, 'Pseudo', 'off', false]);
  assert.equal(await onSeg(app), 'Amis2');

  await app.page.click('#main .row:has-text("Noa") .play');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Vous êtes amis.');
  await app.page.click('#main .row:has-text("troll") .btn');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Membre débloqué.');
  assert.deepEqual(actions(app).filter(([a]) => !['me', 'friends'].includes(a)), [['ask', 'Noa'], ['unblock', 'troll']]);
  assert.equal(cmds(app, 'account_state').length, 3, 'each action reads the sign-in state again');
  await app.close();
});

test('with no friends the page says how to find one', async () => {
  const server = fixture('profile-server.json');
  server.friends = { asking: [], friends: [], asked: [{ pseudo: 'Zoe', colour: 3, playing: null, online: null }], blocked: [] };
  const app = await openProfile({ server });
  await part(app, 'Amis');
  await app.tick(0);
  assert.deepEqual(await app.page.$$eval('#main .ach-page > *', (l) => l.map((e) => e.tagName + (e.className ? '.' + e.className : ''))),
    ['DIV.seg', 'FORM.row', 'P.muted', 'H2', 'DIV.list']);
  assert.equal(await app.text('#main .ach-page > p.muted'), 'Pas encore d’amis. Cherche un membre par son pseudo, ou donne-lui le tien.');
  await app.close();
});

test('a member page from the server’s reply, with the actions of each relation', async () => {
  const app = await openMember('Max');
  const page = () => app.page.evaluate(() => ({
    back: document.querySelector('#main .ach-back').textContent,
    name: document.querySelector('#main .ach-sum h2').textContent,
    line: document.querySelector('#main .ach-sum .online') ? document.querySelector('#main .ach-sum .online').textContent : null,
    buttons: [...document.querySelectorAll('#main .ach-page > .actions button')].map((b) => b.className + ':' + b.textContent),
    stats: document.querySelectorAll('#main .stat').length,
    note: document.querySelector('#main .ach-page > p.muted') ? document.querySelector('#main .ach-page > p.muted').textContent : null,
  }));
  assert.deepEqual(await page(), { back: ' Amis', name: 'Max', line: 'En ligne', buttons: ['btn danger:Retirer de mes amis', 'btn danger:Bloquer'], stats: 3, note: null });

  const cases = [
    ['Kim', { line: 'Joue à Hades', buttons: ['play small:Ajouter en ami', 'btn danger:Bloquer'], stats: 0, note: 'Ce membre ne partage pas ses jeux avec toi.' }],
    ['Noa', { line: null, buttons: ['play small:Accepter', 'btn:Refuser', 'btn danger:Bloquer'], stats: 0, note: 'Ce membre ne partage pas ses jeux avec toi.' }],
    ['Zoe', { line: null, buttons: ['btn:Annuler la demande', 'btn danger:Bloquer'], stats: 0, note: 'Ce membre ne partage pas ses jeux avec toi.' }],
    ['Lina', { line: null, buttons: [], stats: 0, note: null }],
  ];
  for (const [who, want] of cases) {
    await app.page.click('#main .ach-back');
    await app.tick(0);
    await app.page.fill('#friend', '  ' + who + ' ');
    await app.page.click('#main form button[type="submit"]');
    await app.tick(0);
    const got = await page();
    assert.deepEqual({ line: got.line, buttons: got.buttons, stats: got.stats, note: got.note }, want, who);
  }
  assert.deepEqual(actions(app).filter(([a]) => a === 'profile').map(([, w]) => w), ['Max', 'Kim', 'Noa', 'Zoe', 'Lina']);
  await app.close();
});

test('removing a friend and blocking ask first; a refusal sends nothing; a block ends on the friends page', async () => {
  const app = await openMember('Max');
  await app.page.click('#main .btn.danger:has-text("Retirer de mes amis")');
  assert.equal(await app.text('.modal h2'), 'Retirer ce membre de tes amis ?');
  assert.equal(await app.text('.modal .btn.danger-fill'), 'Retirer de mes amis');
  await app.page.click('.modal [data-a="no"]');
  await app.tick(200);
  assert.deepEqual(actions(app).filter(([a]) => a === 'part'), []);
  await app.page.click('#main .btn.danger:has-text("Retirer de mes amis")');
  await app.page.click('.modal [data-a="yes"]');
  await app.tick(200);
  assert.equal(await app.text('#toast'), 'Retiré de tes amis.');
  assert.equal(await app.text('#main .ach-sum h2'), 'Max', 'still the member page');

  await app.page.click('#main .btn.danger:has-text("Bloquer")');
  assert.equal(await app.text('.modal h2'), 'Bloquer ce membre ?');
  await app.page.click('.modal [data-a="yes"]');
  await app.tick(200);
  assert.equal(await app.text('#toast'), 'Membre bloqué.');
  assert.deepEqual(actions(app).filter(([a]) => ['part', 'block'].includes(a)), [['part', 'Max'], ['block', 'Max']]);
  assert.equal(await onSeg(app), 'Amis2', 'back on the friends page');
  await app.close();
});

test('a pseudo with a space shows the error card with both buttons', async () => {
  const app = await openProfile();
  await part(app, 'Amis');
  await app.tick(0);
  await app.page.fill('#friend', 'deux mots');
  await app.page.click('#main form button[type="submit"]');
  await app.tick(0);
  assert.equal(await app.text('#main .card .bio'), 'Aucun membre ne porte ce pseudo.');
  assert.deepEqual(await texts(app, '#main .card button'), ['Réessayer', 'Retour aux amis']);
  await app.page.click('#main .card button:has-text("Réessayer")');
  await app.tick(0);
  assert.deepEqual(actions(app).filter(([a]) => a === 'profile').map(([, w]) => w), ['deux mots', 'deux mots']);
  await app.page.click('#main .card button:has-text("Retour aux amis")');
  await app.tick(0);
  assert.equal(await onSeg(app), 'Amis2');
  await app.close();
});

test('a read that fails because the server dropped the token shows the toast and the sign-in card', async () => {
  const server = { ...fixture('profile-server.json'), me: { $error: 'Tu as été déconnecté : connecte-toi de nouveau.' } };
  const app = await kit.open({
    replies: { account_state: { open: true, signed_in: true }, account: null },
    init: `(${accountServer})(${JSON.stringify(server)})`,
  });
  await app.setReply('account_state', { open: true, signed_in: false });
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  assert.equal(await app.text('#toast'), 'Tu as été déconnecté : connecte-toi de nouveau.');
  assert.equal(await app.text('#main .profile-in h2'), 'Connecte-toi pour avoir un profil et des amis');
  await app.close();
});

test('a slow reply for a screen left or redrawn meanwhile draws nothing', async () => {
  const server = fixture('profile-server.json');
  delete server.me;
  const app = await openProfile({ server, replies: { account: { $hold: true } } });
  await app.page.click('#side-bottom .tab');
  await app.release('account', fixture('profile-server.json').me);
  await app.tick(0);
  assert.equal(await app.page.$('#main .ach-sum'), null);
  assert.equal(await app.text('#main h1'), 'Paramètres');
  // Two builds of the profile: only the newer one draws, once.
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.page.click('#tabs .tab:nth-child(1)');
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  assert.equal(await app.release('account', fixture('profile-server.json').me), 2);
  assert.equal(await app.page.$$eval('#main .ach-sum', (l) => l.length), 1);
  assert.equal(await app.page.$$eval('#main .seg', (l) => l.length), 1);
  await app.close();
});

test('hostile member names, presentations, games and colours are shown as text', async () => {
  const bad = '<img src=x onerror="window.__hit=1">';
  const server = fixture('profile-server.json');
  server.me = { ...server.me, pseudo: bad, bio: bad, colour: 'red;background:url(x)', games: [{ name: bad, seconds: '<b>', unlocked: bad }] };
  server.friends.friends = [{ pseudo: bad, colour: -1, playing: bad, online: 'yes' }];
  const app = await openProfile({ server });
  assert.equal(await app.text('#main .ach-sum h2'), bad);
  assert.equal(await app.text('#main .ach-sum .avatar'), '<');
  assert.equal(await app.page.$eval('#main .avatar', (a) => a.style.getPropertyValue('--c')), 'var(--violet)');
  await part(app, 'Amis');
  await app.tick(0);
  assert.equal(await app.text('#main .online b'), bad);
  assert.equal(await app.page.$$eval('#main img', (l) => l.length), 0);
  assert.equal(await app.page.evaluate(() => window.__hit), undefined);
  assert.deepEqual(await app.clean(), []);
  await app.close();
});

test('the account commands missing: the failure shows in the card, never a stuck screen', async () => {
  const app = await kit.open({ replies: { account_state: { open: true, signed_in: true }, account: { $error: 'commande indisponible : account' } } });
  await app.page.click('#tabs .tab:nth-child(4)');
  await app.tick(0);
  assert.equal(await app.text('#main .card .bio'), 'commande indisponible : account');
  assert.deepEqual(await texts(app, '#main .card button'), ['Réessayer']);
  await app.close();
});

test('in English the profile’s texts and the member line are translated, the names are not', async () => {
  const app = await openProfile({ languages: ['en-US'], replies: { ui_languages: ['en-US'] } });
  assert.equal(await app.text('#main .ach-sum-body .muted'), 'Member since 1/1/2025');
  assert.deepEqual(await texts(app, '#main .seg-btn'), ['My profile', 'Friends2']);
  await part(app, 'Friends');
  await app.tick(0);
  assert.equal(await app.text('#main .row:has-text("Eli") .online'), 'Playing Celeste');
  await app.close();
});
