// The main page's look (style.css) as the engine lays it out: the frame's sizes,
// the one breakpoint, the states of the shared controls, the motion that stays
// under reduced motion, and a theme's reach over every colour.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { library, startKit, waitFor } from '../lib/kit.js';
import { UI_ROOT } from '../lib/server.js';

let kit;
before(async () => { kit = await startKit(); });
after(async () => { await kit.close(); });

const styles = (app, selector, props) => app.page.evaluate(([sel, list]) => {
  const e = document.querySelector(sel);
  const cs = getComputedStyle(e);
  return Object.fromEntries(list.map((p) => [p, cs.getPropertyValue(p)]));
}, [selector, props]);
const box = (app, selector) => app.page.evaluate((sel) => {
  const r = document.querySelector(sel).getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
}, selector);
// Waits until the running transitions of an element are over.
const still = (app, selector) => app.page.evaluate((sel) => Promise.all(
  document.querySelector(sel).getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {})),
), selector);

test('the sheet writes no colour of its own but the fixed shadows, backdrop and glass border, and reads only theme properties', () => {
  const css = readFileSync(join(UI_ROOT, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  const theme = readFileSync(join(UI_ROOT, 'themes/zelk/theme.css'), 'utf8');
  const declared = new Set([...theme.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]));
  // Set on elements by the scripts, or by the sheet itself.
  for (const n of ['--art', '--art-soft', '--i', '--c', '--d']) declared.add(n);
  const unknown = [...css.matchAll(/var\(\s*(--[a-z0-9-]+)/g)].map((m) => m[1]).filter((n) => !declared.has(n));
  assert.deepEqual([...new Set(unknown)], []);

  const literal = [...css.matchAll(/#[0-9a-fA-F]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\([^)]*\)|(?<![\w-])(?:white|black)(?![\w-])/g)]
    .map((m) => m[0].replace(/\s+/g, ''));
  const fixed = /^rgba\((0,0,0,\.(3|35|4|45|5|55)|8,9,12,\.62|255,255,255,\.(12|16))\)$/;
  assert.deepEqual(literal.filter((c) => !fixed.test(c)), []);
});

test('an element with the hidden attribute stays hidden whatever display its class gives', async () => {
  const app = await kit.open();
  const shown = await app.page.evaluate(() => ['row', 'hero-actions', 'seg', 'tab', 'modal-actions'].map((cls) => {
    const e = document.createElement('div');
    e.className = cls;
    e.hidden = true;
    document.body.append(e);
    return getComputedStyle(e).display;
  }));
  assert.deepEqual(shown, ['none', 'none', 'none', 'none', 'none']);
  await app.close();
});

test('the frame: a 34px title bar, the side panel at 240px or 68px folded with its logo in place, only main scrolls', async () => {
  const app = await kit.open();
  assert.equal((await box(app, '.titlebar')).h, 34);
  assert.equal((await box(app, '#side')).w, 240);
  const logo = await box(app, '#logo-btn');
  assert.deepEqual([logo.x, logo.y - 34, logo.w, logo.h], [14, 20, 40, 40]);
  // The brand's name starts 12px right of the logo.
  const name = await box(app, '.brand .name');
  assert.equal(name.x, logo.x + logo.w + 12);

  await app.page.evaluate(() => document.getElementById('side').classList.add('collapsed'));
  await waitFor(app.page, () => document.getElementById('side').getBoundingClientRect().width === 68);
  assert.deepEqual(await box(app, '#logo-btn'), logo);
  assert.equal((await styles(app, '#side-fold', ['display'])).display, 'none');
  assert.equal((await box(app, '.center')).x, 68);

  const overflow = await app.page.evaluate(() => [document.body, document.querySelector('.app')]
    .map((e) => getComputedStyle(e).overflow));
  assert.deepEqual(overflow, ['hidden', 'visible']);
  assert.equal((await styles(app, 'main', ['overflow'])).overflow, 'auto');
  await app.close();
});

test('main is padded 32px by 40px below a 1600px viewport and 40px by 56px from 1600px on', async () => {
  const app = await kit.open({ viewport: { width: 1599, height: 900 } });
  const pad = () => styles(app, 'main', ['padding-top', 'padding-left', 'padding-bottom', 'padding-right']);
  assert.deepEqual(Object.values(await pad()), ['32px', '40px', '32px', '40px']);
  await app.page.setViewportSize({ width: 1600, height: 900 });
  assert.deepEqual(Object.values(await pad()), ['40px', '56px', '40px', '56px']);
  await app.close();
});

test('a disabled play button has no glow and no lift; a disabled plain field is faded; a pressed play button shrinks', async () => {
  const app = await kit.open({ replies: { library: library([{ found: false }]) } });
  await app.page.waitForSelector('.hero .play');
  await app.page.hover('.hero .play', { force: true });
  await still(app, '.hero .play');
  assert.deepEqual(await styles(app, '.hero .play', ['opacity', 'box-shadow', 'transform', 'cursor']),
    { opacity: '0.4', 'box-shadow': 'none', transform: 'none', cursor: 'not-allowed' });

  const faded = await app.page.evaluate(() => ['select', 'input'].map((tag) => {
    const e = document.createElement(tag);
    e.disabled = true;
    document.body.append(e);
    return getComputedStyle(e).opacity;
  }));
  assert.deepEqual(faded, ['0.45', '0.45']);
  await app.close();

  const live = await kit.open({ replies: { library: library([{ found: true }]) } });
  await live.page.waitForSelector('.hero .play');
  await live.page.hover('.hero .play');
  await still(live, '.hero .play');
  assert.equal((await styles(live, '.hero .play', ['transform'])).transform, 'matrix(1, 0, 0, 1, 0, -1)');
  await live.page.mouse.down();
  await still(live, '.hero .play');
  assert.equal((await styles(live, '.hero .play', ['transform'])).transform, 'matrix(0.97, 0, 0, 0.97, 0, 0)');
  await live.page.mouse.up();
  await live.close();
});

test('the selected tab under the pointer shows the hover background, not the selected one', async () => {
  const app = await kit.open();
  await app.page.waitForSelector('.tab.on');
  const [surface2, surface3] = await app.page.evaluate(() => {
    const probe = document.createElement('div');
    document.body.append(probe);
    return ['--surface-2', '--surface-3'].map((v) => { probe.style.background = `var(${v})`; return getComputedStyle(probe).backgroundColor; });
  });
  await still(app, '.tab.on');
  assert.equal((await styles(app, '.tab.on', ['background-color']))['background-color'], surface3);
  await app.page.hover('.tab.on');
  await still(app, '.tab.on');
  assert.equal((await styles(app, '.tab.on', ['background-color']))['background-color'], surface2);
  await app.close();
});

test('with reduced motion asked for, the screen still slides in and the banner still drifts', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]) } });
  await app.page.emulateMedia({ reducedMotion: 'reduce' });
  await app.page.waitForSelector('main.enter .hero');
  const names = await app.page.evaluate(() => {
    // A fresh render, as a tab change makes, under reduced motion.
    const m = document.getElementById('main');
    m.classList.remove('enter');
    void m.offsetWidth;
    m.classList.add('enter');
    return document.querySelector('main > .hero').getAnimations().map((a) => a.animationName).sort();
  });
  assert.deepEqual(names, ['rise']);
  // The drift moves the banner's gradient from a timer, reduced motion or not.
  const at = () => app.page.$eval('main > .hero', (h) => h.style.backgroundPosition);
  const before = await at();
  await app.tick(3000);
  assert.notEqual(await at(), before);
  await app.close();
});

test('a long game name with markup wraps inside the banner and keeps three lines: nothing runs past the content column', async () => {
  const name = '<b>Très</b> "long" ' + 'Supercalifragilisticexpialidocious'.repeat(6);
  const app = await kit.open({ replies: { library: library([{ name, ago: 60 }]) } });
  await app.page.waitForSelector('.hero h1');
  const got = await app.page.evaluate(() => {
    const m = document.getElementById('main');
    const hero = m.querySelector('.hero').getBoundingClientRect();
    const inner = m.getBoundingClientRect();
    const h1 = m.querySelector('.hero h1');
    const lines = Math.round(h1.getBoundingClientRect().height / parseFloat(getComputedStyle(h1).lineHeight));
    return { scroll: m.scrollWidth - m.clientWidth, right: hero.right <= inner.right, text: h1.textContent, lines };
  });
  assert.deepEqual(got, { scroll: 0, right: true, text: name, lines: 3 });
  await app.close();
});

test('a user theme restyles the frame and the shared controls at once; the dialog backdrop keeps its fixed colour', async () => {
  const css = ':root{--bg:#FFFFFF;--ink:#101010;--surface-3:#DDDDDD;--pink:#0000FF;--orange:#00FF00;--tab-home:#FF0000}';
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]), theme_css: { href: null, css, ignored: 0, error: null } } });
  await app.page.waitForSelector('.hero .play');
  await app.page.evaluate(async () => { const { ask } = await import('/js/shell.js'); ask({ title: 'Retirer ?', danger: true }); });
  await app.page.waitForSelector('.modal-back');
  const got = await app.page.evaluate(() => {
    const cs = (s) => getComputedStyle(document.querySelector(s));
    return {
      body: [cs('body').backgroundColor, cs('body').color],
      titlebar: cs('.titlebar').backgroundColor,
      side: cs('.side').backgroundColor,
      tab: cs('.tab.on').backgroundColor,
      icon: cs('.tab.on .ico').color,
      play: cs('.hero .play').backgroundImage,
      backdrop: cs('.modal-back').backgroundColor,
    };
  });
  assert.deepEqual(got, {
    body: ['rgb(255, 255, 255)', 'rgb(16, 16, 16)'],
    titlebar: 'rgb(255, 255, 255)',
    side: 'rgb(255, 255, 255)',
    tab: 'rgb(221, 221, 221)',
    icon: 'rgb(255, 0, 0)',
    play: 'linear-gradient(90deg, rgb(0, 0, 255), rgb(0, 255, 0))',
    backdrop: 'rgba(8, 9, 12, 0.62)',
  });
  await app.close();
});

test('a closing dialog fades out over 140ms', async () => {
  const app = await kit.open();
  await app.page.evaluate(async () => { const { ask } = await import('/js/shell.js'); ask({ title: 'Retirer ?' }); });
  await app.page.waitForSelector('.modal-back');
  const fade = await app.page.evaluate(() => {
    const back = document.querySelector('.modal-back');
    // Opened a while ago: its fade-in is over and drawn.
    back.getAnimations().forEach((a) => a.finish());
    void getComputedStyle(back).opacity;
    back.classList.add('leaving');
    return back.getAnimations().map((a) => [a.constructor.name, a.transitionProperty || a.animationName, a.effect.getTiming().duration,
      a.effect.getKeyframes().map((k) => Number(k.opacity))]);
  });
  assert.deepEqual(fade, [['CSSTransition', 'opacity', 140, [1, 0]]]);
  await app.close();
});

test('a press that moves from the title bar or inside the panel selects none of the frame\'s text; the screen\'s text stays selectable', async () => {
  const app = await kit.open({ replies: { library: library([{ ago: 60 }]) } });
  await app.page.waitForSelector('#main .hero h1');
  const drag = async (from, to) => {
    await app.page.evaluate(() => getSelection().removeAllRanges());
    const a = await box(app, from);
    const b = await box(app, to);
    await app.page.mouse.move(a.x + 4, a.y + a.h / 2);
    await app.page.mouse.down();
    await app.page.mouse.move(b.x + b.w - 4, b.y + b.h / 2, { steps: 8 });
    await app.page.mouse.up();
    return app.page.evaluate(() => getSelection().toString());
  };
  const cases = [
    // [from, to]
    ['.tb-name', '#side-bottom .tab'],
    ['.zelk-version', '.brand'],
    ['#tabs .tab', '#side-bottom .tab'],
  ];
  for (const [from, to] of cases) assert.equal(await drag(from, to), '', `${from} → ${to}`);
  assert.notEqual(await drag('#main .hero .kicker', '#main .hero h1'), '');
  await app.close();
});
