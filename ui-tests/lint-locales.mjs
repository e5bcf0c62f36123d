#!/usr/bin/env node
// Lint of the translation tables (ui-public/locales.js), run by ctest beside the
// page kit. It checks the tables themselves (order, placeholders, the product
// name, the no-break spaces, which keys a table may leave out) and that every
// French text the page scripts and pages insert, or the native side sends, has
// a translation.
// Usage: node lint-locales.mjs [ui-public folder] [native sources folder]; prints
// each fault, exits 1 on any.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
const pub = process.argv[2] || join(here, '..', 'ui-public');
const nativeRoot = process.argv[3] || join(here, '..', 'src');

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
const INSERTS = [['toast', '('], ['fmt', '('], ['zelkT', '('], ['translated', '('], ['title', ':'], ['text', ':'], ['ok', ':'], ['label', ':'],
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

// The engine on a table that leaves nothing out.
function fullEngine(tablesSource) {
  const full = LANGS.filter((l) => (SAME_AS_FRENCH[l] || []).length === 0);
  return engine(tablesSource, full[0] || 'ru');
}

// The page's scripts and pages in `folder` and every folder below it, by their
// path from `folder` ("js/home.js"); the tables and the engine are no page text.
export function pageFiles(folder) {
  const out = [];
  const visit = (dir) => {
    for (const f of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, f.name);
      if (f.isDirectory()) visit(p);
      else if (/\.(js|html)$/.test(f.name)) out.push(relative(folder, p).split(sep).join('/'));
    }
  };
  visit(folder);
  return out.filter((f) => f !== 'locales.js' && f !== 'i18n.js').sort();
}

export function lintPage(tablesSource, union, faults, folder = pub) {
  const zelkT = fullEngine(tablesSource);
  const keys = new Set(Array.from(union, norm));
  const missing = new Map();
  for (const f of pageFiles(folder)) {
    const src = readFileSync(join(folder, f), 'utf8');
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

// ---- the native side's texts -------------------------------------------------

// Every error of the native side reaches the page as a text, French with the
// cause after " : ". The lint reads the C++ sources, rebuilds each text from its
// literals, its named constants and the values put between them ({0}, {1} …),
// and asks that each French one be translated: a new message cannot slip by.

const CPP_ESCAPE = { n: '\n', t: '\t', r: '\r', a: '\x07', b: '\b', f: '\f', v: '\v' };
function unescapeCpp(raw) {
  return raw.replace(/\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)/gs, (all, e) => {
    if (/^[xuU]/.test(e)) return String.fromCodePoint(parseInt(e.slice(1), 16));
    if (/^[0-7]+$/.test(e)) return String.fromCodePoint(parseInt(e, 8));
    return Object.hasOwn(CPP_ESCAPE, e) ? CPP_ESCAPE[e] : e;
  });
}

// Tokens of a C++ source: strings (raw ones too), identifiers, numbers and
// punctuation, with comments, character literals and preprocessor lines left out.
export function cppTokens(src) {
  const toks = [];
  let i = 0;
  let line = 1;
  let lineStart = true;
  const at = (re) => {
    re.lastIndex = i;
    const m = re.exec(src);
    return m ? m[0] : null;
  };
  const skipTo = (end) => {
    line += (src.slice(i, end).match(/\n/g) || []).length;
    i = end;
  };
  while (i < src.length) {
    const c = src[i];
    if (c === '\n') { line++; i++; lineStart = true; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (lineStart && c === '#') {
      let j = i;
      while (j < src.length && src[j] !== '\n') j += src[j] === '\\' ? 2 : 1;
      skipTo(j);
      continue;
    }
    lineStart = false;
    if (c === '/' && src[i + 1] === '/') { while (i < src.length && src[i] !== '\n') i++; continue; }
    if (c === '/' && src[i + 1] === '*') { const e = src.indexOf('*/', i + 2); skipTo(e < 0 ? src.length : e + 2); continue; }
    const raw = at(/(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(/y);
    if (raw) {
      const close = ')' + raw.slice(raw.indexOf('"') + 1, -1) + '"';
      const e = src.indexOf(close, i + raw.length);
      const end = e < 0 ? src.length : e;
      toks.push({ t: 'str', v: src.slice(i + raw.length, end), line });
      skipTo(end + close.length);
      continue;
    }
    const quote = at(/(?:u8|u|U|L)?["']/y);
    if (quote) {
      const q = quote[quote.length - 1];
      let j = i + quote.length;
      while (j < src.length && src[j] !== q && src[j] !== '\n') j += src[j] === '\\' ? 2 : 1;
      if (q === '"') toks.push({ t: 'str', v: unescapeCpp(src.slice(i + quote.length, j)), line });
      i = j + 1;
      continue;
    }
    const num = at(/\.?[0-9](?:[0-9a-zA-Z_.]|'(?=[0-9a-zA-Z])|[eEpP][+-])*/y);
    if (num) { toks.push({ t: 'num', v: num, line }); i += num.length; continue; }
    const id = at(/[A-Za-z_]\w*/y);
    if (id) { toks.push({ t: 'id', v: id, line }); i += id.length; continue; }
    const p = at(/::|->|\+\+|\+=|<<=|>>=|<<|>>|&&|\|\||==|!=|<=|>=|--|-=/y) || c;
    toks.push({ t: 'p', v: p, line });
    i += p.length;
  }
  return toks;
}

const OPEN = { '(': ')', '[': ']', '{': '}' };
const CLOSE = { ')': '(', ']': '[', '}': '{' };
const isStr = (tok) => tok !== undefined && tok.t === 'str';
const isId = (tok) => tok !== undefined && tok.t === 'id';
const LINK = new Set(['::', '.', '->']);

// The index past the group opened at `i`.
function groupEnd(toks, i) {
  let depth = 0;
  for (let j = i; j < toks.length; j++) {
    if (OPEN[toks[j].v]) depth++;
    else if (CLOSE[toks[j].v] && --depth === 0) return j + 1;
  }
  return toks.length;
}
// The index of the opener of the group closed at `i`.
function groupStart(toks, i) {
  let depth = 0;
  for (let j = i; j >= 0; j--) {
    if (CLOSE[toks[j].v]) depth++;
    else if (OPEN[toks[j].v] && --depth === 0) return j;
  }
  return 0;
}

// One operand of a "+" chain, [from, to) in tokens: a run of adjacent literals,
// or a postfix expression (a qualified name or a parenthesised one, then calls,
// subscripts and members). Both give `from` itself when no operand starts there.
function operandRight(toks, from) {
  let j = from;
  if (isStr(toks[j])) {
    while (isStr(toks[j])) j++;
    return j;
  }
  if (toks[j]?.t === 'num') return j + 1;
  if (toks[j]?.v === '(') j = groupEnd(toks, j);
  else if (isId(toks[j])) j++;
  else return from;
  for (;;) {
    const tok = toks[j];
    if (tok && (tok.v === '(' || tok.v === '[' || (tok.v === '{' && isId(toks[j - 1])))) j = groupEnd(toks, j);
    else if (tok && LINK.has(tok.v) && isId(toks[j + 1])) j += 2;
    else return j;
  }
}
function operandLeft(toks, end) {
  let j = end;
  if (isStr(toks[j - 1])) {
    while (isStr(toks[j - 1])) j--;
    return j;
  }
  if (toks[j - 1]?.t === 'num') return j - 1;
  for (;;) {
    const tok = toks[j - 1];
    if (tok && (tok.v === ')' || tok.v === ']' || tok.v === '}')) {
      j = groupStart(toks, j - 1);
      if (!isId(toks[j - 1])) return j;
    } else if (isId(tok)) {
      j--;
      if (!LINK.has(toks[j - 1]?.v) || !isId(toks[j - 2])) return j;
      j--;
    } else return j;
  }
}

// Named constants holding a literal alone: `const … name = "…";`, the literals
// possibly written in pieces. Those of a header serve every file.
function constantsOf(toks, file) {
  const found = new Map();
  toks.forEach((tok, i) => {
    if (!isId(tok) || toks[i + 1]?.v !== '=' || !isStr(toks[i + 2]) || LINK.has(toks[i - 1]?.v)) return;
    let k = i - 1;
    let constant = false;
    for (; k >= 0 && !/^[;{}()]$/.test(toks[k].v); k--) if (/^const(expr)?$/.test(toks[k].v)) constant = true;
    if (!constant) return;
    let j = i + 2;
    let text = '';
    while (isStr(toks[j])) text += toks[j++].v;
    if (toks[j]?.v !== ';' && toks[j]?.v !== ',') return;
    found.set(tok.v, { name: tok.v, text, file, line: tok.line, from: i + 2, to: j });
  });
  return found;
}

// The constant an operand names: `name`, `std::string(name)`, `std::string_view{name}`.
function constantOf(toks, from, to, constants) {
  const seq = toks.slice(from, to).map((tok) => tok.v);
  let name = null;
  if (seq.length === 1) name = seq[0];
  else if (seq.length === 6 && seq[0] === 'std' && seq[1] === '::' && /^string(_view)?$/.test(seq[2])
    && OPEN[seq[3]] && CLOSE[seq[5]]) name = seq[4];
  return name !== null && isId(toks[from]) ? constants.get(name) || null : null;
}

// Exclusions: texts of the native side that never reach the page.
export const NATIVE_EXCLUDED = [
  // The notice heading in every language: chosen natively, not translated by the page.
  { file: 'notices/title.cpp', within: 'headings' },
  // The theme template's comments, written into a theme file for the user to read.
  { file: 'themes/files.cpp', within: 'make_template' },
];

// The [from, to) spans of the tokens that an exclusion covers in one file.
function excludedSpans(toks, file) {
  const spans = [];
  for (const ex of NATIVE_EXCLUDED) {
    if (!file.endsWith(ex.file)) continue;
    toks.forEach((tok, i) => {
      if (tok.t !== 'id' || tok.v !== ex.within) return;
      let j = i + 1;
      if (toks[j]?.v === '(') j = groupEnd(toks, j);
      while (toks[j] && toks[j].v !== '{' && toks[j].v !== '=' && toks[j].v !== ';') j++;
      if (toks[j]?.v === '{') spans.push([i, groupEnd(toks, j)]);
      else if (toks[j]?.v === '=') {
        let k = j;
        while (toks[k] && toks[k].v !== ';') k = OPEN[toks[k].v] ? groupEnd(toks, k) : k + 1;
        spans.push([i, k]);
      }
    });
  }
  return spans;
}

// The texts that the native sources build: [{ file, line, text }], each value
// put between literals written {0}, {1} … in order.
export function nativeTexts(sources) {
  const all = sources.map(({ file, src }) => {
    const toks = cppTokens(src);
    return { file, toks, own: constantsOf(toks, file) };
  });
  const shared = new Map();
  for (const { file, own } of all) if (/\.(hpp|h)$/.test(file)) for (const [k, c] of own) shared.set(k, c);
  const bare = new Set();
  const used = new Set();
  const found = [];
  for (const { file, toks, own } of all) {
    const constants = new Map([...shared, ...own]);
    const spans = excludedSpans(toks, file);
    const seen = new Set();
    // A constant's own literal is checked where the constant is used.
    for (const [, c] of own) for (let k = c.from; k < c.to; k++) seen.add(k);
    toks.forEach((tok, i) => {
      if (seen.has(i) || spans.some(([a, b]) => i >= a && i < b)) return;
      const named = isId(tok) && constants.has(tok.v) && !LINK.has(toks[i - 1]?.v) && !LINK.has(toks[i + 1]?.v)
        && toks[i + 1]?.v !== '=';
      if (!isStr(tok) && !named) return;
      // The operand holding this token, then the operands joined to it by "+".
      // A constant inside `std::string(name)` is that whole operand.
      const wrapped = !isStr(tok) && OPEN[toks[i - 1]?.v] && CLOSE[toks[i + 1]?.v] && /^string(_view)?$/.test(toks[i - 2]?.v);
      let from = isStr(tok) ? operandLeft(toks, i + 1) : wrapped ? operandLeft(toks, i + 2) : i;
      let to = operandRight(toks, from);
      if (to <= i) {
        from = i;
        to = operandRight(toks, i);
      }
      const operands = [[from, to]];
      while (toks[from - 1]?.v === '+') {
        const start = operandLeft(toks, from - 1);
        if (start === from - 1) break;
        operands.unshift([start, from - 1]);
        from = start;
      }
      while (toks[to]?.v === '+') {
        const end = operandRight(toks, to + 1);
        if (end === to + 1) break;
        operands.push([to + 1, end]);
        to = end;
      }
      let text = '';
      let n = 0;
      let literal = false;
      for (const [a, b] of operands) {
        for (let k = a; k < b; k++) seen.add(k);
        const c = constantOf(toks, a, b, constants);
        if (c) {
          used.add(c);
          if (operands.length === 1) bare.add(c);
          else text += c.text;
          literal = literal || operands.length > 1;
        } else if (toks.slice(a, b).every(isStr)) {
          text += toks.slice(a, b).map((t) => t.v).join('');
          literal = true;
        } else {
          text += `{${n++}}`;
        }
      }
      if (literal) found.push({ file, line: tok.line, text });
    });
  }
  // A constant stands as a text of its own where it is used alone, or when
  // nothing uses it; used only inside longer texts, it is checked there.
  const constants = new Set(all.flatMap(({ own }) => [...own.values()]));
  for (const c of constants) if (bare.has(c) || !used.has(c)) found.push({ file: c.file, line: c.line, text: c.text });
  return found;
}

// French letters and marks that no English message holds.
const FRENCH_MARKS = /[àâæçéèêëîïôœùûüÿÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ’«»…]/u;
// Words of French that English never uses, the small ones most of all: a
// message always holds one of them, or a mark, or a lead.
const FRENCH_WORDS = new Set(('le la les un une des du de il ils elle ne pas ce cet cette ces est sont et ou où pour par sur '
  + 'en dans avec sans trop plus au aux son sa ses ton ta tes mon ma mes qui que tu te toi nous vous jeu jeux nom faut '
  + 'fichier dossier serveur commande programme copie lecture inconnu inconnue invalide introuvable indisponible '
  + 'injoignable illisible attendu attendue vide manquant manquante refus refusé impossible erreur encore puis').split(' '));
// A French lead: some words, " : ", then the cause. A single lower-case name
// before " : " is a record's field (a cause of its own, "games : …").
const LEAD = /(^|\s)\S[^:]*\s:(\s|$)/;

export function isFrenchText(text) {
  const letters = text.replace(PH, ' ');
  // A message has words: one word alone is a name, a key or a file's.
  if (!/\p{L}{2}/u.test(letters) || !/\s/.test(text.trim()) || /[\r\n]/.test(text)) return false;
  if (FRENCH_MARKS.test(letters)) return true;
  if (/(^|[\s(«])(?:qu|[cdjlmnst])'\p{L}/iu.test(letters)) return true;
  const words = letters.toLowerCase().match(/[\p{L}\d_]+/gu) || [];
  if (words.some((w) => FRENCH_WORDS.has(w))) return true;
  const lead = LEAD.exec(letters);
  return lead !== null && !/^[a-z_]+ :/.test(letters.slice(lead.index).trim());
}

export function lintNative(texts, union, zelkT, faults) {
  const keys = new Set(Array.from(union, norm));
  const missing = new Map();
  for (const { file, line, text } of texts) {
    if (!isFrenchText(text)) continue;
    const t = norm(text);
    if (keys.has(t)) continue;
    const sample = t.replace(PH, (all, d) => 'x' + d);
    if (zelkT(sample) !== sample) continue;
    if (!missing.has(t)) missing.set(t, `${file}:${line}`);
  }
  for (const [t, where] of missing) faults.push(`${where}: the native text "${t}" is no key of the tables`);
}

// The native faults of `sources` against the tables of `tablesSource`.
export function lintNativeSources(sources, tablesSource, faults) {
  // The tables' own faults are told by lintTables.
  const tables = readTables(tablesSource, []);
  if (!tables) return;
  const union = new Set(Array.from(tables.values(), (entries) => entries.map(([k]) => k)).flat());
  lintNative(nativeTexts(sources), union, fullEngine(tablesSource), faults);
}

export function readSources(root) {
  const out = [];
  const visit = (dir) => {
    for (const f of readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = join(dir, f.name);
      if (f.isDirectory()) visit(p);
      else if (/\.(cpp|hpp|h|cc)$/.test(f.name)) out.push({ file: relative(root, p), src: readFileSync(p, 'utf8') });
    }
  };
  visit(root);
  return out;
}

export function lint() {
  const faults = [];
  const source = readFileSync(join(pub, 'locales.js'), 'utf8');
  const tables = readTables(source, faults);
  if (tables) {
    lintPage(source, lintTables(tables, faults), faults);
    lintNativeSources(readSources(nativeRoot), source, faults);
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
