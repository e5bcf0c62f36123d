#!/usr/bin/env node
// Lint of the translation tables (ui-public/locales.js), run by ctest beside the
// page kit. It checks the tables themselves (order, placeholders, the product
// name, the no-break spaces, which keys a table may leave out) and that every
// French text the page scripts and pages insert has a translation.
// Usage: node lint-locales.mjs [ui-public folder]; prints each fault, exits 1 on any.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
const pub = process.argv[2] || join(here, '..', 'ui-public');

export const LANGS = ['cs', 'de', 'en', 'es', 'it', 'pl', 'pt-BR', 'ru', 'tr', 'zh-CN', 'zh-TW'];

// The keys a table leaves out because their translation is the French itself.
// Any other key missing from a table is a fault.
export const SAME_AS_FRENCH = {
  cs: ['({0}, {1} min)', 'Menu', 'Profil', 'min', 'min {0}', 'ms', '{0} min', '{0} min {1} s', '{0} ms', '· {0} min'],
  de: ['Profil', 'Version', 'ms', '{0} ms'],
  en: ['({0}, {1} min)', 'Image', 'Menu', 'Sections', 'Version', 'Volume', 'min', 'min {0}', 'minute', 'minute {0}',
    'ms', '{0} min', '{0} min {1} s', '{0} ms', '· {0} min'],
  es: ['({0}, {1} min)', 'Grande', 'en', 'en {0}', 'min', 'min {0}', 'ms', '{0} min', '{0} min {1} s', '{0} ms', '· {0} min'],
  it: ['({0}, {1} min)', 'Grande', 'Menu', 'Volume', 'min', 'min {0}', 'ms', '{0} min', '{0} min {1} s', '{0} ms', '· {0} min'],
  pl: ['({0}, {1} min)', 'Menu', 'Profil', 'min', 'min {0}', 'ms', '{0} min', '{0} min {1} s', '{0} ms', '· {0} min'],
  'pt-BR': ['({0}, {1} min)', 'Grande', 'Menu', 'Sons', 'Volume', 'min', 'min {0}', 'ms', '{0} min', '{0} min {1} s',
    '{0} ms', '· {0} min'],
  ru: [],
  tr: ['Profil', 'ms', '{0} ms'],
  'zh-CN': [],
  'zh-TW': [],
};

// Page texts that are no French to translate: the product name alone.
const NOT_TEXT = new Set(['Zelk']);

const PH = /\{(\d+)\}/g;
const placeholders = (s) => new Set(Array.from(s.matchAll(PH), (m) => m[1]));
const count = (s, part) => s.split(part).length - 1;
const norm = (s) => String(s).replace(/\s+/g, ' ').trim();
const byCodePoint = (a, b) => {
  const x = Array.from(a, (c) => c.codePointAt(0));
  const y = Array.from(b, (c) => c.codePointAt(0));
  for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
};

// ---- the tables ------------------------------------------------------------

// Reads locales.js line by line (one entry a line), so that a key written twice
// is seen, which an object parse would hide.
export function readTables(source, faults) {
  const start = source.indexOf('window.ZELK_LOCALES = {');
  const end = source.lastIndexOf('};');
  if (start < 0 || end < start) {
    faults.push('locales.js: no "window.ZELK_LOCALES = { … };"');
    return null;
  }
  const body = source.slice(start + 'window.ZELK_LOCALES = '.length, end + 1);
  let parsed;
  try {
    parsed = JSON.parse(body);
  } catch (e) {
    faults.push('locales.js: the tables are not JSON: ' + e.message);
    return null;
  }
  const tables = new Map();
  let lang = null;
  for (const line of body.split('\n')) {
    const head = /^ {2}("[^"]+"): \{$/.exec(line);
    if (head) {
      lang = JSON.parse(head[1]);
      tables.set(lang, []);
      continue;
    }
    if (/^ {2}\},?$/.test(line)) { lang = null; continue; }
    if (lang === null) continue;
    try {
      const pair = JSON.parse('{' + line.replace(/,\s*$/, '') + '}');
      const [k] = Object.keys(pair);
      tables.get(lang).push([k, pair[k]]);
    } catch {
      faults.push(`locales.js ${lang}: not one "key": "value" entry a line: ${line.trim()}`);
    }
  }
  for (const [l, entries] of tables) {
    if (!parsed[l] || Object.keys(parsed[l]).length !== entries.length) {
      faults.push(`locales.js ${l}: a key is written twice (or an entry spans lines)`);
    }
  }
  return tables;
}

export function lintTables(tables, faults, sameAsFrench = SAME_AS_FRENCH) {
  const order = Array.from(tables.keys());
  if (order.join(',') !== LANGS.join(',')) faults.push(`languages: ${order.join(', ')}; expected ${LANGS.join(', ')}`);
  const union = new Set();
  for (const [lang, entries] of tables) {
    entries.forEach(([k, v], i) => {
      union.add(k);
      const where = `${lang} "${k}"`;
      if (typeof v !== 'string' || v === '') faults.push(`${where}: empty translation`);
      if (v === k) faults.push(`${where}: translated by itself (leave it out and list it in SAME_AS_FRENCH)`);
      if (i > 0 && byCodePoint(entries[i - 1][0], k) >= 0) faults.push(`${where}: not after "${entries[i - 1][0]}" by code point`);
      const have = placeholders(k);
      for (const p of placeholders(v)) if (!have.has(p)) faults.push(`${where}: {${p}} is not in the key`);
      if (count(v, 'Zelk') !== count(k, 'Zelk')) faults.push(`${where}: "Zelk" ${count(k, 'Zelk')} time(s) in the key, ${count(v, 'Zelk')} in "${v}"`);
      if (count(v, '\u00a0') !== count(k, '\u00a0')) faults.push(`${where}: the no-break space is not kept in "${v}"`);
    });
  }
  for (const lang of LANGS) {
    const entries = tables.get(lang);
    if (!entries) continue;
    const has = new Set(entries.map(([k]) => k));
    const same = new Set(sameAsFrench[lang] || []);
    for (const k of union) {
      if (!has.has(k) && !same.has(k)) faults.push(`${lang}: no entry for "${k}"`);
    }
    for (const k of same) {
      if (has.has(k)) faults.push(`${lang}: "${k}" is in the table and on the same-as-French list`);
      else if (!union.has(k)) faults.push(`${lang}: "${k}" is on the same-as-French list but no table has it`);
    }
  }
  return union;
}

// ---- the page's texts --------------------------------------------------------

const ESCAPE = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', 0: '\0' };
function unescapeJs(raw) {
  return raw.replace(/\\(u\{([0-9a-fA-F]+)\}|u([0-9a-fA-F]{4})|x([0-9a-fA-F]{2})|\r?\n|.)/gs, (all, e, cp, u, x) => {
    if (cp) return String.fromCodePoint(parseInt(cp, 16));
    if (u) return String.fromCharCode(parseInt(u, 16));
    if (x) return String.fromCharCode(parseInt(x, 16));
    if (e === '\n' || e === '\r\n') return '';
    return Object.hasOwn(ESCAPE, e) ? ESCAPE[e] : e;
  });
}

// A small tokenizer of the page scripts: string and template literals with the
// tokens before them, comments and regular expressions skipped.
export function literals(src) {
  const out = [];
  const prev = [];
  let i = 0;
  let depth = 0;
  const push = (tok) => {
    if (tok === '(' || tok === '[' || tok === '{') depth++;
    else if (tok === ')' || tok === ']' || tok === '}') depth--;
    prev.push(tok);
    if (prev.length > 6) prev.shift();
  };
  const regexAllowed = () => {
    const p = prev[prev.length - 1];
    if (p === undefined) return true;
    if (/^[\w$]+$/.test(p)) return /^(return|typeof|case|in|of|do|else|void|yield|await|delete|new|throw)$/.test(p);
    return !/^[)\]}]$/.test(p) && p !== '"str"';
  };
  while (i < src.length) {
    const c = src[i];
    if (/\s/.test(c)) { i++; continue; }
    if (c === '/' && src[i + 1] === '/') { while (i < src.length && src[i] !== '\n') i++; continue; }
    if (c === '/' && src[i + 1] === '*') { const e = src.indexOf('*/', i + 2); i = e < 0 ? src.length : e + 2; continue; }
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < src.length && src[j] !== c) j += src[j] === '\\' ? 2 : 1;
      out.push({ kind: 'str', parts: [unescapeJs(src.slice(i + 1, j))], exprs: [], before: prev.slice(), depth });
      push('"str"');
      i = j + 1;
      continue;
    }
    if (c === '`') {
      const parts = [];
      const exprs = [];
      let j = i + 1;
      let piece = '';
      while (j < src.length && src[j] !== '`') {
        if (src[j] === '\\') { piece += src.slice(j, j + 2); j += 2; continue; }
        if (src[j] === '$' && src[j + 1] === '{') {
          parts.push(unescapeJs(piece));
          piece = '';
          const e = matchBrace(src, j + 1);
          exprs.push(src.slice(j + 2, e));
          j = e + 1;
          continue;
        }
        piece += src[j++];
      }
      parts.push(unescapeJs(piece));
      out.push({ kind: 'tpl', parts, exprs, before: prev.slice(), depth });
      push('"str"');
      i = j + 1;
      continue;
    }
    if (c === '/' && regexAllowed()) {
      let j = i + 1;
      let cls = false;
      while (j < src.length && src[j] !== '\n') {
        if (src[j] === '\\') { j += 2; continue; }
        if (src[j] === '[') cls = true;
        else if (src[j] === ']') cls = false;
        else if (src[j] === '/' && !cls) break;
        j++;
      }
      j++;
      while (/[a-z]/.test(src[j] || '')) j++;
      push('/re/');
      i = j;
      continue;
    }
    const word = /^[\w$]+/.exec(src.slice(i, i + 64));
    if (word) { push(word[0]); i += word[0].length; continue; }
    push(c);
    i++;
  }
  return out;
}

// The index of the "}" closing the "{" at `open`, skipping nested literals.
function matchBrace(src, open) {
  let depth = 0;
  for (let i = open; i < src.length; i++) {
    const c = src[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < src.length && src[j] !== c) j += src[j] === '\\' ? 2 : 1;
      i = j;
    } else if (c === '`') {
      let j = i + 1;
      while (j < src.length && src[j] !== '`') {
        if (src[j] === '\\') { j += 2; continue; }
        if (src[j] === '$' && src[j + 1] === '{') { j = matchBrace(src, j + 1) + 1; continue; }
        j++;
      }
      i = j;
    } else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) return i;
  }
  return src.length;
}

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const KEEP_OUT = new Set(['script', 'style', 'pre', 'code', 'textarea']);
const MARKS = new Set(['title', 'aria-label', 'placeholder']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0', '#39': "'" };
const decode = (s) => s.replace(/&(#\d+|#x[0-9a-f]+|\w+);/gi, (all, e) => {
  if (Object.hasOwn(ENTITIES, e)) return ENTITIES[e];
  if (/^#x/i.test(e)) return String.fromCodePoint(parseInt(e.slice(2), 16));
  if (/^#/.test(e)) return String.fromCodePoint(parseInt(e.slice(1), 10));
  return all;
});

// Interpolations in markup: a value put in as text becomes a placeholder; any
// other expression (an icon, a nested template) cuts the text there.
const HOLE = '\uE000';
const CUT = '\uE001';
const asText = (expr) => /^\s*(esc\(|[\w$.]+(\[[\w$.'"]+\])*\s*$)/.test(expr);

// The French texts of one run of markup (`html`, with HOLE and CUT marks).
function markupTexts(html, found) {
  const stack = [];
  const shielded = () => stack.some((t) => t.shield);
  const add = (text) => {
    for (const piece of text.split(CUT)) {
      let n = 0;
      const t = norm(decode(piece).replaceAll(HOLE, () => `{${n++}}`));
      found.push(t);
    }
  };
  // An unfinished tag at the end (markup built by concatenation) holds no text.
  const re = /<(\/?)([a-zA-Z][\w-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>|([^<]+)|<[^>]*$/g;
  let m;
  while ((m = re.exec(html))) {
    if (m[2] === undefined) {
      if (m[4] !== undefined && !shielded()) add(m[4]);
      continue;
    }
    const name = m[2].toLowerCase();
    if (m[1]) {
      const at = stack.map((t) => t.name).lastIndexOf(name);
      if (at >= 0) stack.length = at;
      continue;
    }
    const attrs = m[3];
    const noTr = /(^|\s)data-no-tr(\s|=|$)/.test(attrs);
    if (!shielded() && !noTr) {
      for (const a of attrs.matchAll(/([\w-]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
        if (MARKS.has(a[1].toLowerCase())) add(a[3] !== undefined ? a[3] : a[4]);
      }
    }
    if (!VOID.has(name) && !/\/\s*$/.test(attrs)) stack.push({ name, shield: noTr || KEEP_OUT.has(name) });
  }
}

const MARKUP = /<\/?[a-zA-Z][\w-]*(\s|>|\/)/;
const FRENCH = /[À-ÖØ-öø-ÿŒœ’«»…\u00a0]/;
// A literal right after one of these puts its text in the page.
const INSERTS = [['toast', '('], ['fmt', '('], ['zelkT', '('], ['title', ':'], ['text', ':'], ['ok', ':'], ['label', ':'],
  ['textContent', '='], ['innerText', '=']];
const inserted = (before) => INSERTS.some(([a, b]) => before[before.length - 2] === a && before[before.length - 1] === b);

export function pageTexts(src) {
  const found = [];
  // In a value put in the text, a literal is text when it is the value or a
  // branch of it ("x ? 'Prêt' : …", "' · ' + …"), not an argument of a call.
  const visit = (list, inText) => {
    for (const lit of list) {
      const last = lit.before[lit.before.length - 1];
      const branch = inText && lit.depth === 0 && (last === undefined || last === '?' || last === ':' || last === '+');
      const whole = lit.parts.join(HOLE);
      if (MARKUP.test(whole) || (lit.kind === 'tpl' && MARKUP.test(lit.parts.join('')))) {
        let html = lit.parts[0];
        lit.exprs.forEach((e, k) => { html += (asText(e) ? HOLE : CUT) + lit.parts[k + 1]; });
        markupTexts(html, found);
        // Literals inside a value put in the text: "x ? 'Prêt' : 'Programme introuvable'".
        lit.exprs.forEach((e, k) => {
          const before = lit.parts.slice(0, k + 1).join('');
          const open = before.lastIndexOf('<') > before.lastIndexOf('>');
          visit(literals(e), !open);
        });
        continue;
      }
      let n = 0;
      const text = norm(lit.parts.join(HOLE).replaceAll(HOLE, () => `{${n++}}`));
      if (FRENCH.test(text) || inserted(lit.before) || (branch && /\p{L}/u.test(text))) found.push(text);
      lit.exprs.forEach((e) => visit(literals(e), false));
    }
  };
  visit(literals(src), false);
  return found.filter(isText);
}

// Two letters at least: a unit on its own ("{0} G") is no text to translate.
const isText = (t) => /\p{L}{2}/u.test(t.replace(PH, ' ')) && !NOT_TEXT.has(t);

export function htmlTexts(src) {
  const found = [];
  const body = src.replace(/<script[\s\S]*?<\/script>|<style[\s\S]*?<\/style>|<!--[\s\S]*?-->/gi, '');
  const at = body.search(/<body[\s>]/i);
  markupTexts(at >= 0 ? body.slice(at) : body, found);
  return found.filter(isText);
}

// The page's own engine, run on a full table, says whether a text is
// translated (exactly, by a pattern or by its parts).
function engine(source, lang) {
  const doc = { documentElement: { setAttribute() {} }, body: null, addEventListener() {} };
  const ctx = {
    document: doc,
    navigator: { languages: [lang], language: lang },
    sessionStorage: { getItem: () => lang, setItem() {} },
    location: { reload() {} },
  };
  ctx.window = ctx;
  vm.createContext(ctx);
  vm.runInContext(source, ctx);
  vm.runInContext(readFileSync(join(pub, 'i18n.js'), 'utf8'), ctx);
  return ctx.zelkT;
}

export function lintPage(tablesSource, union, faults) {
  const full = LANGS.filter((l) => (SAME_AS_FRENCH[l] || []).length === 0);
  const zelkT = engine(tablesSource, full[0] || 'ru');
  const keys = new Set(Array.from(union, norm));
  const files = readdirSync(pub).filter((f) => /\.(js|html)$/.test(f) && f !== 'locales.js' && f !== 'i18n.js').sort();
  const missing = new Map();
  for (const f of files) {
    const src = readFileSync(join(pub, f), 'utf8');
    const texts = f.endsWith('.html') ? htmlTexts(src) : pageTexts(src);
    for (const t of texts) {
      if (keys.has(t)) continue;
      // A composed text passes when the engine translates it, its values standing in.
      const sample = t.replace(PH, (all, d) => 'x' + d);
      if (zelkT(t) !== t || zelkT(sample) !== sample) continue;
      if (!missing.has(t)) missing.set(t, f);
    }
  }
  for (const [t, f] of missing) faults.push(`${f}: the page text "${t}" is no key of the tables`);
}

export function lint() {
  const faults = [];
  const source = readFileSync(join(pub, 'locales.js'), 'utf8');
  const tables = readTables(source, faults);
  if (tables) {
    const union = lintTables(tables, faults);
    lintPage(source, union, faults);
  }
  return faults;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const faults = lint();
  for (const f of faults) console.error(f);
  if (faults.length) {
    console.error(`${faults.length} fault(s) in the translation tables`);
    process.exit(1);
  }
  console.log('translation tables: no fault');
}
