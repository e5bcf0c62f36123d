// The interface is written in French. This engine picks the user's language and
// translates every French text as it enters the document, from the tables of
// locales.js; the other scripts never deal with languages themselves.
(function () {
  'use strict';

  const TABLES = typeof ZELK_LOCALES === 'object' && ZELK_LOCALES !== null ? ZELK_LOCALES : {};
  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const hasTable = (code) => code !== 'fr' && own(TABLES, code) && typeof TABLES[code] === 'object' && TABLES[code] !== null;

  const SUPPORTED = ['fr'].concat(Object.keys(TABLES));
  const REGION = {
    fr: 'fr-FR', en: 'en-US', de: 'de-DE', es: 'es-ES', it: 'it-IT', 'pt-BR': 'pt-BR',
    pl: 'pl-PL', cs: 'cs-CZ', ru: 'ru-RU', tr: 'tr-TR', 'zh-CN': 'zh-CN', 'zh-TW': 'zh-TW',
  };
  const KEY = 'zelk-lang';
  const MARKS = ['title', 'aria-label', 'placeholder'];
  const SKIP = new Set(['script', 'style', 'pre', 'code', 'textarea', 'input']);
  const SHIELD = 'pre, code, [data-no-tr]';
  const ATTR_SHIELD = 'pre, code, script, style, [data-no-tr]';
  const PLACEHOLDER = /\{(\d+)\}/g;

  let dict = null;
  let patterns = [];
  // The text each node held right after our own last write, so that the
  // observer, which sees those writes too, skips them with one comparison.
  const done = new WeakMap();
  // Likewise per element and attribute: a translation that is itself a key of
  // the table must not be translated again, nor bounce between two keys.
  const doneAttrs = new WeakMap();

  function norm(text) {
    return String(text).replace(/\s+/g, ' ').trim();
  }

  function base(tag) {
    const cut = tag.search(/[-_]/);
    return cut < 0 ? tag : tag.slice(0, cut);
  }

  function pick(tags) {
    for (const tag of Array.isArray(tags) ? tags : []) {
      if (typeof tag !== 'string') continue;
      const low = tag.toLowerCase();
      const same = SUPPORTED.find((code) => code.toLowerCase() === low);
      if (same) return same;
      const family = base(low);
      if (family === 'zh') return /-(tw|hk|mo|hant)/.test(low) ? 'zh-TW' : 'zh-CN';
      const near = SUPPORTED.find((code) => code.split('-')[0].toLowerCase() === family);
      if (near) return near;
    }
    return 'en';
  }

  function escapeRe(text) {
    return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
  }

  function use(code) {
    window.ZELK_LANG = code;
    window.ZELK_LOCALE = own(REGION, code) ? REGION[code] : 'en-US';
    document.documentElement.setAttribute('lang', code);
    dict = null;
    patterns = [];
    if (!hasTable(code)) return;
    dict = new Map();
    for (const [fr, to] of Object.entries(TABLES[code])) {
      if (typeof to !== 'string') continue;
      const key = norm(fr);
      // A later key that normalises the same wins, in the earlier one's place.
      if (key) dict.set(key, to);
    }
    for (const [key, to] of dict) {
      if (!/\{\d+\}/.test(key)) continue;
      const pieces = key.split(/\{(\d+)\}/);
      const order = [];
      let source = '^';
      let weight = 0;
      pieces.forEach((piece, i) => {
        if (i % 2 === 1) {
          order.push(piece);
          source += '(.+?)';
          return;
        }
        weight += piece.length;
        source += piece.split(/ +/).map(escapeRe).join('\\s+');
      });
      patterns.push({ re: new RegExp(source + '$', 'su'), order, to, weight });
    }
    // Longer fixed text first; the sort is stable, so equals keep the table's order.
    patterns.sort((a, b) => b.weight - a.weight);
  }

  function tr(text, depth) {
    depth = depth || 0;
    if (!dict || text === undefined || text === null || text === '') return text;
    const n = norm(text);
    if (!n) return text;
    const exact = dict.get(n);
    if (exact !== undefined) return exact;
    if (depth > 3) return text;

    for (const p of patterns) {
      const m = p.re.exec(n);
      if (!m) continue;
      const values = new Map();
      p.order.forEach((num, i) => values.set(num, m[i + 1]));
      return p.to.replace(PLACEHOLDER, (all, num) => (values.has(num) ? tr(values.get(num), depth + 1) : ''));
    }

    const edge = /^([·•—:,(\s]*)([\s\S]*?)([·•—:,)\s]*)$/u.exec(n);
    if (edge && (edge[1] || edge[3]) && edge[2]) {
      const middle = tr(edge[2], depth + 1);
      if (middle !== edge[2]) return edge[1] + middle + edge[3];
    }

    if (n.includes(' · ')) {
      const parts = n.split(' · ');
      const out = parts.map((part) => tr(part, depth + 1));
      if (out.some((part, i) => part !== parts[i])) return out.join(' · ');
    }
    return text;
  }

  function textNode(node) {
    if (!dict) return;
    const parent = node.parentElement;
    if (!parent || SKIP.has(parent.localName) || parent.closest(SHIELD)) return;
    const text = node.data;
    if (done.get(node) === text) return;
    const out = tr(text);
    if (out !== text) {
      const lead = /^\s*/.exec(text)[0];
      const trail = /\s*$/.exec(text)[0];
      node.data = lead + out + trail;
    }
    done.set(node, node.data);
  }

  function attrs(element) {
    if (!dict || element.closest(ATTR_SHIELD)) return;
    let written = doneAttrs.get(element);
    for (const name of MARKS) {
      const value = element.getAttribute(name);
      if (!value) continue;
      if (written && written[name] === value) continue;
      const out = tr(value);
      if (out === value) continue;
      if (!written) {
        written = {};
        doneAttrs.set(element, written);
      }
      written[name] = out;
      element.setAttribute(name, out);
    }
  }

  function walk(node) {
    if (node.nodeType === Node.TEXT_NODE) {
      textNode(node);
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    attrs(node);
    if (!dict || SKIP.has(node.localName) || node.closest(SHIELD)) return;
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode(node) {
        if (node.nodeType === Node.TEXT_NODE) return NodeFilter.FILTER_ACCEPT;
        // A shielded element keeps its whole subtree untouched.
        return node.matches(SHIELD) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
      },
    });
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.nodeType === Node.TEXT_NODE) textNode(n);
      else attrs(n);
    }
  }

  function watch() {
    // French, or a language without a table, never changes while the page lives.
    if (!dict) return;
    walk(document.body);
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'childList') r.addedNodes.forEach(walk);
        else if (r.type === 'characterData' && r.target.nodeType === Node.TEXT_NODE) textNode(r.target);
        else if (r.type === 'attributes') attrs(r.target);
      }
    }).observe(document.body, {
      childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: MARKS,
    });
  }

  function stored() {
    try {
      return window.sessionStorage.getItem(KEY);
    } catch {
      return null;
    }
  }

  function viewLanguages() {
    const list = navigator.languages;
    if (list && list.length) return Array.from(list);
    return navigator.language ? [navigator.language] : [];
  }

  window.zelkT = function zelkT(text) {
    return tr(text, 0);
  };

  const kept = stored();
  if (kept === 'fr' || (kept !== null && hasTable(kept))) use(kept);
  else use(pick(viewLanguages()));

  if (document.body) watch();
  else document.addEventListener('DOMContentLoaded', watch, { once: true });

  // The system's display languages decide; the web view's list only served the
  // first display. The page reloads only when the choice can be taken from the
  // storage on the next load, so it reloads at most once.
  const bridge = window.__ZELK__;
  if (bridge && bridge.core && typeof bridge.core.invoke === 'function') {
    let asked;
    try {
      asked = Promise.resolve(bridge.core.invoke('ui_languages', {}));
    } catch (error) {
      asked = Promise.reject(error);
    }
    asked.then((reply) => {
      const chosen = pick(Array.isArray(reply) ? reply : []);
      let back = null;
      try {
        window.sessionStorage.setItem(KEY, chosen);
        back = window.sessionStorage.getItem(KEY);
      } catch {
        return;
      }
      const activates = chosen === 'fr' || hasTable(chosen);
      if (chosen !== window.ZELK_LANG && back === chosen && activates) location.reload();
    }, () => {});
  }
})();
