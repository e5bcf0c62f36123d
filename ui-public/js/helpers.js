// The helpers every screen of the main page shares: markup from text, escaping,
// CSS addresses, French texts with values, and the forms of times, play times and
// sizes. What the classic scripts give (icons, sounds, the language) is read from
// the window.

export function el(html) {
  const t = document.createElement('template');
  t.innerHTML = String(html).trim();
  return t.content.firstElementChild;
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(v) {
  return (v === undefined || v === null ? '' : String(v)).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

// Puts values into a French text at its {0}, {1} … marks, the form the
// translation tables match.
export function fmt(text, ...values) {
  return text.replace(/\{(\d+)\}/g, (all, n) => (n < values.length ? String(values[n]) : all));
}

export function locale() {
  return typeof window.ZELK_LOCALE === 'string' && window.ZELK_LOCALE ? window.ZELK_LOCALE : 'fr-FR';
}

export function icon(name, size) {
  return typeof window.zelkIcon === 'function' ? window.zelkIcon(name, size) : '';
}

export function sound(name) {
  if (typeof window.zelkSound !== 'undefined' && window.zelkSound && typeof window.zelkSound.play === 'function') window.zelkSound.play(name);
}

// A CSS url() of a data text: quotes, backslashes and line breaks are escaped so
// that a cover address can never close the url and add rules of its own.
export function cssUrl(u) {
  return 'url("' + String(u).replace(/["\\\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '")';
}

export function since(t) {
  if (!t) return 'jamais';
  const d = Date.now() / 1000 - t;
  if (d < 90) return 'à l’instant';
  if (d < 3600) return fmt('il y a {0} min', Math.round(d / 60));
  if (d < 86400) return fmt('il y a {0} h', Math.round(d / 3600));
  if (d < 172800) return 'hier';
  const date = new Date(t * 1000);
  try {
    return dateForm(locale(), 'day-month').format(date);
  } catch {
    return dateForm('fr-FR', 'day-month').format(date);
  }
}

// One date formatter per locale and form, kept: a list of a thousand dates
// would otherwise build a thousand formatters, which is what costs.
const DATE_FORMS = { 'day-month': { day: 'numeric', month: 'long' }, 'day-month-year': { day: 'numeric', month: 'long', year: 'numeric' } };

const dateForms = new Map();

export function dateForm(loc, form) {
  const key = loc + ' ' + form;
  let f = dateForms.get(key);
  if (f === undefined) {
    f = new Intl.DateTimeFormat(loc, DATE_FORMS[form]);
    dateForms.set(key, f);
  }
  return f;
}

export function playedFor(s) {
  const min = Math.floor((Number(s) || 0) / 60);
  if (min < 1) return '';
  const h = Math.floor(min / 60);
  if (h === 0) return fmt('{0} min de jeu', min);
  if (h < 10 && min % 60 !== 0) return fmt('{0} h {1} min de jeu', h, min % 60);
  return fmt('{0} h de jeu', h);
}

export function frMb(mb) {
  if (mb === undefined || mb === null || mb === '') return '—';
  const n = Math.round(Number(mb));
  if (!Number.isFinite(n)) return '—';
  return fmt('{0} Mo', n.toLocaleString(locale()));
}

export function initials(name) {
  return String(name === undefined || name === null ? '' : name)
    .split(/\s+/).filter((w) => w !== '').slice(0, 2)
    .map((w) => Array.from(w)[0]).join('').toUpperCase();
}

// The first n characters of a text, never cutting a character in two.
export function cutChars(text, n) {
  return Array.from(String(text)).slice(0, n).join('');
}
