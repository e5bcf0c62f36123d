// The content-security policy the app sends with its pages, taken from the
// program itself (the small tool built beside the tests prints it), so the
// browser tests can never run under a policy of their own.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const APP_ORIGIN = 'zelk://localhost';

const here = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(here, '..', '..');

function policyTool() {
  const given = process.env.ZELK_POLICY_TOOL;
  if (given) return given;
  // Run by hand: the usual build folder of `make`.
  const guess = join(REPO, 'build', 'ui-tests', 'zelk-page-policy');
  if (existsSync(guess)) return guess;
  throw new Error('set ZELK_POLICY_TOOL to the zelk-page-policy program of a build folder (or run the kit through ctest)');
}

let cached = null;

// The policy of each page, by path ("/index.html"), exactly as the app serves it.
export function appPolicies() {
  if (cached) return cached;
  const out = execFileSync(policyTool(), ['/index.html', '/notify.html'], { encoding: 'utf8' });
  const lines = out.split('\n').filter((l) => l.length > 0);
  if (lines.length !== 2) throw new Error('unexpected policy tool output: ' + out);
  cached = { '/index.html': lines[0], '/notify.html': lines[1] };
  return cached;
}

// The same policy written for another origin: the app's own origin, wherever the
// policy names it, becomes `origin`; 'self' already follows the page.
export function policyFor(text, origin) {
  return text.split(APP_ORIGIN).join(origin);
}
