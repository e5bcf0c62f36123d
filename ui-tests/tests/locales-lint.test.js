// The tables' lint on small fixtures: each fault it must catch, and the page
// texts it extracts from markup templates and inserting helpers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { LANGS, lintNativeSources, lintPage, lintTables, pageFiles, pageTexts, readTables } from '../lint-locales.mjs';

// The fixtures' own short list: English keeps the French "Volume".
const SAME = Object.fromEntries(LANGS.map((l) => [l, l === 'en' ? ['Volume'] : []]));

// A set of tables in the file's own layout, every language given `entries`
// (English without its same-as-French key) unless `only` gives its own.
function source(entries, only = {}) {
  const lines = ['window.ZELK_LOCALES = {'];
  LANGS.forEach((l, i) => {
    const rows = only[l] || entries.filter(([k]) => !SAME[l].includes(k));
    lines.push(`  ${JSON.stringify(l)}: {`);
    rows.forEach(([k, v], j) => lines.push(`    ${JSON.stringify(k)}: ${JSON.stringify(v)}${j < rows.length - 1 ? ',' : ''}`));
    lines.push('  }' + (i < LANGS.length - 1 ? ',' : ''));
  });
  lines.push('};');
  return lines.join('\n');
}

function faultsOf(text) {
  const faults = [];
  const tables = readTables(text, faults);
  if (tables) lintTables(tables, faults, SAME);
  return faults;
}

const GOOD = [['Jouer', 'Play'], ['Retirer {0} ?', 'Remove {0}?'], ['Volume', 'Lautstärke'], ['Zelk est à jour.', 'Zelk is up to date.'], ['▶\u00a0 Jouer', '▶\u00a0 Play']];
const EN = GOOD.filter(([k]) => k !== 'Volume');

test('sound tables pass', () => {
  assert.deepEqual(faultsOf(source(GOOD)), []);
});

test('each fault of a table is caught', () => {
  const cases = [
    // [entries of the English table, a word of the fault]
    [[EN[1], EN[0], EN[2], EN[3]], 'by code point'],
    [[['Jouer', 'Jouer'], EN[1], EN[2], EN[3]], 'translated by itself'],
    [[EN[0], ['Retirer {0} ?', 'Remove {0} {1}?'], EN[2], EN[3]], '{1} is not in the key'],
    [[EN[0], EN[1], ['Zelk est à jour.', 'Up to date.'], EN[3]], '"Zelk"'],
    [[EN[0], EN[1], EN[2], ['▶\u00a0 Jouer', '▶ Play']], 'no-break space'],
    [EN.slice(1), 'en: no entry for "Jouer"'],
    [[EN[0], EN[0], EN[1], EN[2], EN[3]], 'written twice'],
  ];
  for (const [en, word] of cases) {
    const faults = faultsOf(source(GOOD, { en }));
    assert.ok(faults.some((f) => f.includes(word)), `${word}: ${faults.join(' | ')}`);
  }
});

test('a key on the same-as-French list must not be in the table', () => {
  const faults = faultsOf(source(GOOD, { en: [EN[0], EN[1], ['Volume', 'Loudness'], EN[2], EN[3]] }));
  assert.ok(faults.some((f) => f.includes('"Volume" is in the table and on the same-as-French list')), faults.join(' | '));
});

test('the page texts come from markup, inserting helpers and text branches, not from code', () => {
  const src = [
    "const T = ['home', 'Accueil', 'var(--tab-home)', 'house'];",
    "m.append(el(`<section class=\"card\"><h2>Mes amis</h2><p data-no-tr>${esc(g.name)} Jouer</p>`",
    "  + `<button class=\"btn\" title=\"Replier le panneau\" data-sound=\"\">${icon('plus', 20)}\\u00a0 Ajouter un jeu</button>`",
    "  + `<p>${found ? 'Prêt à jouer' : 'Programme introuvable'} · ${esc(since(g.last))}</p>`",
    "  + `<div class=\"${on ? 'on' : 'off'}\">Dernier jeu lancé · ${esc(when)}</div><code>Jouer encore</code></section>`));",
    "toast('Demande envoyée.'); call('add_friend', { pseudo: p }, 'Demande envoyée.');",
    "if (e.key === 'Escape') return; const re = /[«»]/g; // Un commentaire à part",
    "ask({ title: fmt('Retirer {0} ?', g.name), ok: 'Retirer', danger: true });",
    "b.textContent = 'Jouer'; b.className = 'play small';",
    "call('pick_file', { kind: 'image', title: translated('La couverture du jeu') });",
  ].join('\n');
  assert.deepEqual(pageTexts(src), ['Mes amis', 'Replier le panneau', 'Ajouter un jeu', 'Prêt à jouer',
    'Programme introuvable', 'Dernier jeu lancé · {0}', 'Demande envoyée.', 'Demande envoyée.', 'Retirer {0} ?', 'Retirer', 'Jouer',
    'La couverture du jeu']);
});

test('a script in a folder below the page is read like one beside it; the tables and the engine are not', () => {
  const dir = mkdtempSync(join(tmpdir(), 'zelk-lint-'));
  try {
    mkdirSync(join(dir, 'js', 'screens'), { recursive: true });
    writeFileSync(join(dir, 'index.html'), '<body><p>Jouer</p></body>');
    writeFileSync(join(dir, 'locales.js'), "toast('Texte des tables, jamais lu');");
    writeFileSync(join(dir, 'i18n.js'), "toast('Texte du moteur, jamais lu');");
    writeFileSync(join(dir, 'js', 'shell.js'), "toast('Zelk est à jour.');");
    writeFileSync(join(dir, 'js', 'screens', 'home.js'), "toast('Un texte que nulle table ne connaît');");
    assert.deepEqual(pageFiles(dir), ['index.html', 'js/screens/home.js', 'js/shell.js']);
    const faults = [];
    lintPage(source(GOOD), new Set(GOOD.map(([k]) => k)), faults, dir);
    assert.deepEqual(faults, ['js/screens/home.js: the page text "Un texte que nulle table ne connaît" is no key of the tables']);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a French text of the native side with no entry is a fault; English, log and file texts are not', () => {
  const src = String.raw`
#include "jeu/fichier de jeu.hpp"
// "Un commentaire : jamais lu"
namespace zelk {
inline constexpr const char* lost_text = "fichier perdu";
// Only ever followed by a cause: checked with it.
inline constexpr const char* lead_text = "Ce fichier n’est pas un programme";
Status a() { return fail("Steam injoignable : " + response.error().text); }
Status b() { return fail(lost_text); }
Status c(const Result<int>& e) { return fail(std::string(lead_text) + " : " + e.error()); }
Status d() { return fail("renommage de " + files::path_text(exe) + " : " + last_os_error_text()); }
Status e() { return fail("unknown kind: " + kind); }
Status f() { return fail("games : " + invalid_type_text(v, "a sequence")); }
void g() { std::fprintf(stderr, "zelk: état impossible\n"); }
std::string h(bool ok) { return ok ? "jeu" : "signature invalide"; }
const char* shown = "Succès n° " "en cours";
}`;
  const headings = 'constexpr std::array<Row, 1> headings{{ {"fr", "Succès débloqué pour de bon"} }};';
  const known = [['Ce fichier n’est pas un programme : {0}', 'Not a program: {0}'], ['Succès n° en cours', 'Achievement in progress'],
    ['renommage de {0} : {1}', 'renaming {0}: {1}']];
  const faults = [];
  lintNativeSources([{ file: 'steam/example.cpp', src }, { file: 'notices/title.cpp', src: headings }], source(known), faults);
  const named = faults.map((f) => /"(.*)"/.exec(f)[1]).sort();
  assert.deepEqual(named, ['Steam injoignable : {0}', 'fichier perdu', 'signature invalide'], faults.join(' | '));
  assert.ok(faults.some((f) => f.startsWith('steam/example.cpp:8: ')), faults.join(' | '));
});
