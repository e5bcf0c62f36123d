// The banners of the home screen and of an achievements detail.

import { cssUrl } from './helpers.js';

// A frame of this page costs a software renderer tens of milliseconds, so the
// banner's gradient drifts from one timer a few times a second (0 % → 100 % →
// 0 % across 18 s, each half eased in and out), only while a banner is shown and
// the window can be seen; the cover behind a banner is blurred once into a small
// picture rather than by a filter at every paint.
const DRIFT_PERIOD = 18000;

const DRIFT_STEP = 250;

export let driftTimer = 0;

// CSS's ease-in-out, cubic-bezier(.42, 0, .58, 1), at x in [0, 1].
function easeInOut(x) {
  const curve = (t, a, b) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (curve(mid, 0.42, 0.58) < x) lo = mid; else hi = mid;
  }
  return curve((lo + hi) / 2, 0, 1);
}

export function driftAt(ms) {
  const phase = (ms % DRIFT_PERIOD) / DRIFT_PERIOD;
  return phase < 0.5 ? 100 * easeInOut(phase * 2) : 100 * (1 - easeInOut(phase * 2 - 1));
}

const windowSeen = () => !document.documentElement.classList.contains('unseen');

function driftStep() {
  const banners = document.querySelectorAll('.hero');
  if (!banners.length || !windowSeen()) {
    clearInterval(driftTimer);
    driftTimer = 0;
    return;
  }
  const at = driftAt(performance.now()).toFixed(2) + '% 50%';
  for (const b of banners) b.style.backgroundPosition = at;
}

// Called for each banner built; one timer moves them all.
export function drift(banner) {
  banner.style.backgroundPosition = driftAt(performance.now()).toFixed(2) + '% 50%';
  if (!driftTimer && windowSeen()) driftTimer = setInterval(driftStep, DRIFT_STEP);
}

addEventListener('zelk-seen', () => {
  if (windowSeen() && document.querySelector('.hero')) drift(document.querySelector('.hero'));
  else driftStep();
});

// The cover as the banner's layer shows it (40 px beyond the element on every
// side, covering), blurred 40 px and saturated 1.2×, drawn at an eighth of its
// size: three box blurs make the gaussian, outside the layer is transparent.
const BLUR_SCALE = 8;

const blurred = new Map();

function blurPicture(img, w, h) {
  const cw = Math.max(1, Math.round(w / BLUR_SCALE));
  const ch = Math.max(1, Math.round(h / BLUR_SCALE));
  const c = document.createElement('canvas');
  c.width = cw;
  c.height = ch;
  const g = c.getContext('2d');
  const k = Math.max(cw / img.naturalWidth, ch / img.naturalHeight);
  g.drawImage(img, (cw - img.naturalWidth * k) / 2, (ch - img.naturalHeight * k) / 2, img.naturalWidth * k, img.naturalHeight * k);
  const data = g.getImageData(0, 0, cw, ch);
  const px = new Float32Array(cw * ch * 4);
  for (let i = 0; i < px.length; i += 4) {
    const a = data.data[i + 3] / 255;
    px[i] = data.data[i] * a; px[i + 1] = data.data[i + 1] * a; px[i + 2] = data.data[i + 2] * a; px[i + 3] = a * 255;
  }
  const box = (r, along, across, stride, step) => {
    const line = new Float32Array(along * 4);
    for (let j = 0; j < across; j++) {
      for (let i = 0; i < along; i++) for (let q = 0; q < 4; q++) line[i * 4 + q] = px[j * stride + i * step + q];
      for (let i = 0; i < along; i++) {
        for (let q = 0; q < 4; q++) {
          let sum = 0;
          for (let d = -r; d <= r; d++) { const n = i + d; if (n >= 0 && n < along) sum += line[n * 4 + q]; }
          px[j * stride + i * step + q] = sum / (2 * r + 1);
        }
      }
    }
  };
  // Three passes of radii 5, 4, 5 give a gaussian of σ ≈ 5.2 px here: 40 px at full size.
  for (const r of [5, 4, 5]) {
    box(r, cw, ch, cw * 4, 4);
    box(r, ch, cw, 4, cw * 4);
  }
  const s = 1.2;
  const m = [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
  for (let i = 0; i < px.length; i += 4) {
    const a = px[i + 3];
    const [r, gr, b] = [px[i], px[i + 1], px[i + 2]];
    const un = a > 0 ? 255 / a : 0;
    data.data[i] = (m[0] * r + m[1] * gr + m[2] * b) * un;
    data.data[i + 1] = (m[3] * r + m[4] * gr + m[5] * b) * un;
    data.data[i + 2] = (m[6] * r + m[7] * gr + m[8] * b) * un;
    data.data[i + 3] = a;
  }
  g.putImageData(data, 0, 0);
  return c.toDataURL('image/png');
}

// Gives the element's layer (its ::before) the blurred cover once the screen has
// painted; an element no longer shown, or a cover that does not load, gets none.
export function blurBehind(target, url) {
  requestAnimationFrame(() => setTimeout(() => {
    if (!target.isConnected || !target.offsetWidth) return;
    const w = target.offsetWidth + 80;
    const h = target.offsetHeight + 80;
    const key = `${w}x${h} ${url}`;
    const done = (pic) => target.style.setProperty('--art-soft', cssUrl(pic));
    if (blurred.has(key)) return done(blurred.get(key));
    const img = new Image();
    img.onload = () => {
      let pic;
      try { pic = blurPicture(img, w, h); } catch { return; }
      if (blurred.size > 16) blurred.clear();
      blurred.set(key, pic);
      done(pic);
    };
    img.src = url;
  }, 0));
}
