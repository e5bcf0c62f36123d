// The helpers every screen of the main page shares: markup from text, escaping,
// CSS addresses, French texts with values, and the forms of times, play times and
// sizes. What the classic scripts give (icons, sounds, the language) is read from
// the window.

export function el(html) {
  const template = document.createElement('template');
  template.innerHTML = String(html).trim();
  return template.content.firstElementChild;
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function esc(value) {
  return (value === undefined || value === null ? '' : String(value)).replace(/[&<>"']/g, (char) => ESCAPES[char]);
}

export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// Puts values into a French text at its {0}, {1} … marks, the form the
// translation tables match.
export function fmt(text, ...values) {
  return text.replace(/\{(\d+)\}/g, (all, index) => (index < values.length ? String(values[index]) : all));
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
export function cssUrl(address) {
  return 'url("' + String(address).replace(/["\\\n\r\f]/g, (char) => '\\' + char.charCodeAt(0).toString(16) + ' ') + '")';
}

export function since(time) {
  if (!time) return 'jamais';
  const ago = Date.now() / 1000 - time;
  if (ago < 90) return 'à l’instant';
  if (ago < 3600) return fmt('il y a {0} min', Math.round(ago / 60));
  if (ago < 86400) return fmt('il y a {0} h', Math.round(ago / 3600));
  if (ago < 172800) return 'hier';
  const date = new Date(time * 1000);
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

export function dateForm(tag, form) {
  const key = tag + ' ' + form;
  let formatter = dateForms.get(key);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(tag, DATE_FORMS[form]);
    dateForms.set(key, formatter);
  }
  return formatter;
}

export function playedFor(seconds) {
  const minutes = Math.floor((Number(seconds) || 0) / 60);
  if (minutes < 1) return '';
  const hours = Math.floor(minutes / 60);
  if (hours === 0) return fmt('{0} min de jeu', minutes);
  if (hours < 10 && minutes % 60 !== 0) return fmt('{0} h {1} min de jeu', hours, minutes % 60);
  return fmt('{0} h de jeu', hours);
}

// A size in megabytes, whole, in the user's digits: "1 234 Mo".
export function megabytes(size) {
  if (size === undefined || size === null || size === '') return '—';
  const whole = Math.round(Number(size));
  if (!Number.isFinite(whole)) return '—';
  return fmt('{0} Mo', whole.toLocaleString(locale()));
}

export function initials(name) {
  return String(name === undefined || name === null ? '' : name)
    .split(/\s+/).filter((word) => word !== '').slice(0, 2)
    .map((word) => Array.from(word)[0]).join('').toUpperCase();
}

// The first `count` characters of a text, never cutting a character in two.
export function cutChars(text, count) {
  return Array.from(String(text)).slice(0, count).join('');
}
