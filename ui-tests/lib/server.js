// A small static server on 127.0.0.1 (a port of the system's choice) that
// serves ui-public/ as the app's scheme does: the same media types, and every
// page with the app's own policy written for this origin.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { join, normalize, sep } from 'node:path';
import { REPO, appPolicies, policyFor } from './policy.js';

export const UI_ROOT = join(REPO, 'ui-public');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.txt': 'text/plain', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf',
  '.mp3': 'audio/mpeg', '.wav': 'audio/wav', '.png': 'image/png', '.json': 'application/json',
  '.ico': 'image/x-icon', '.webp': 'image/webp',
};

function typeOf(path) {
  const dot = path.lastIndexOf('.');
  return (dot >= 0 && TYPES[path.slice(dot)]) || 'application/octet-stream';
}

// `overrides` maps a path ("/extra.html") to { body, type } served instead of a
// file, for pages a test needs beside the real ones. `dynamic(path)` may answer
// any other path with { body, type } (covers, which the app serves from its
// data folder) or nothing.
export async function startServer({ root = UI_ROOT, overrides = {}, dynamic = null } = {}) {
  const policies = appPolicies();
  let origin = '';
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(path);
    const send = (status, body, type, policy) => {
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      if (policy) headers['Content-Security-Policy'] = policy;
      res.writeHead(status, headers);
      res.end(body);
    };
    const pagePolicy = (p) => policyFor(policies[p] ?? policies['/index.html'], origin);
    if (Object.hasOwn(overrides, path)) {
      const o = overrides[path];
      const type = o.type ?? typeOf(path);
      return send(200, o.body, type, type === 'text/html' ? pagePolicy(path) : null);
    }
    const made = dynamic ? dynamic(path) : null;
    if (made) return send(200, made.body, made.type ?? typeOf(path), null);
    // Only files inside the root, by their exact path, as the asset table does.
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep)) return send(404, '', 'text/plain');
    try {
      if (!(await stat(file)).isFile()) return send(404, '', 'text/plain');
      const body = await readFile(file);
      const type = typeOf(path);
      return send(200, body, type, type === 'text/html' ? pagePolicy(path) : null);
    } catch {
      return send(404, '', 'text/plain');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    url: (p) => origin + p,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
