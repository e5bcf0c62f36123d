// The lint of every script of the page, its tests and its benchmark, run from the
// repository's root (ui-tests/run-lint). The page's classic scripts share their
// top-level names through the window: each name one of them gives the others is
// declared here, so a name nobody gives is still an error. The main page's
// modules import what they use and read the classic scripts' names from the window.
import js from '@eslint/js';
import globals from 'globals';

// What the page's classic scripts put on the window for the others.
const PAGE = {
  ZELK_LOCALES: 'readonly', ZELK_LANG: 'readonly', ZELK_LOCALE: 'readonly', ZELK_ICONS: 'readonly',
  zelkIcon: 'readonly', zelkT: 'readonly', zelkSound: 'readonly', zelkTheme: 'readonly',
};

export default [
  { ignores: ['**/node_modules/**', 'build*/**'] },
  js.configs.recommended,
  {
    // A classic script's top-level names are the page's globals, read by the others.
    files: ['ui-public/**/*.js'],
    ignores: ['ui-public/app.js', 'ui-public/js/**'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser, ...PAGE } },
    rules: { 'no-unused-vars': ['error', { vars: 'local' }] },
  },
  {
    // The main page's modules read what the classic scripts give from the window.
    files: ['ui-public/app.js', 'ui-public/js/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  // The script that gives the icons to the others.
  { files: ['ui-public/icons.js'], languageOptions: { globals: { ZELK_ICONS: 'off', zelkIcon: 'off' } } },
  {
    // The tests and the benchmark run in node; the functions they hand to the
    // browser run in the page, with its globals.
    files: ['ui-tests/**/*.{js,mjs}', 'bench/page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser, ...PAGE } },
  },
];
