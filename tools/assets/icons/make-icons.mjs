// Writes ui-public/icons.js and ui-public/LUCIDE-LICENSE.txt from the installed
// lucide-static package (run `npm ci` in this folder first).
//   node make-icons.mjs [ui-public folder]
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? join(here, "..", "..", "..", "ui-public"));
const require = createRequire(import.meta.url);
const pkgDir = dirname(require.resolve("lucide-static/package.json"));
const version = JSON.parse(readFileSync(join(pkgDir, "package.json"), "utf8")).version;
const nodes = JSON.parse(readFileSync(join(pkgDir, "icon-nodes.json"), "utf8"));

// The icons the pages draw, in the order they are listed to the user's eye:
// tabs, tools, then the marks of the built-in achievements.
const NAMES = [
  "house", "library-big", "trophy", "user-round", "users-round", "settings",
  "plus", "play", "image", "trash", "bell", "arrow-left", "lock",
  "clock", "calendar", "flame", "heart", "crown", "gamepad-2", "sparkles", "compass",
];
const ELEMENTS = new Set(["path", "circle", "rect", "line", "polyline"]);
// Only plain geometry attributes are copied; anything else in a new release is a
// change to look at, not to pass through into the page's markup.
const ATTRIBUTE = /^(d|cx|cy|r|rx|ry|x|y|x1|y1|x2|y2|width|height|points)$/;
const VALUE = /^[0-9A-Za-z .,\-]*$/;

function fail(message) {
  console.error(`make-icons: ${message}`);
  process.exit(1);
}

function markup(name) {
  const list = nodes[name];
  if (!Array.isArray(list) || list.length === 0) fail(`lucide-static ${version} has no icon "${name}"`);
  return list
    .map(([tag, attrs]) => {
      if (!ELEMENTS.has(tag)) fail(`"${name}" uses a <${tag}> element`);
      const text = Object.entries(attrs)
        .filter(([key]) => key !== "key")
        .map(([key, value]) => {
          if (!ATTRIBUTE.test(key) || !VALUE.test(String(value))) fail(`"${name}" has ${key}="${value}"`);
          return ` ${key}="${value}"`;
        })
        .join("");
      return `<${tag}${text}/>`;
    })
    .join("");
}

// The markup holds no quote or backslash (the checks above), so it sits in a plain string.
const table = NAMES.map((name) => `  "${name}": '${markup(name)}',`).join("\n");

const script = `// Line icons of both pages: drawings of the Lucide set ${version} (ISC licence,
// see LUCIDE-LICENSE.txt), written by tools/assets/icons/make-icons.mjs.
// Icons go in as markup, so they take the colour of the text around them.
var ZELK_ICONS = {
${table}
};

// An unknown name (a mark from data, say) gives an empty svg of the asked size,
// so the layout keeps its place; only the table's own entries are looked up.
function zelkIcon(name, size) {
  var px = size === undefined || size === null ? 18 : Number(size);
  var body = Object.prototype.hasOwnProperty.call(ZELK_ICONS, name) ? ZELK_ICONS[name] : "";
  return '<svg class="icon" width="' + px + '" height="' + px + '" viewBox="0 0 24 24" fill="none" ' +
    'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' +
    body + "</svg>";
}
`;

writeFileSync(join(out, "icons.js"), script);
writeFileSync(join(out, "LUCIDE-LICENSE.txt"), readFileSync(join(pkgDir, "LICENSE")));
console.log(`make-icons: ${NAMES.length} icons of lucide-static ${version} into ${join(out, "icons.js")}`);
