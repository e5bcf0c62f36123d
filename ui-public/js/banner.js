// The banners of the home screen and of an achievements detail.

import { cssUrl } from './helpers.js';

// A frame of this page costs a software renderer tens of milliseconds, so the
// banner's gradient drifts from one timer three times a second (0 % → 100 % →
// 0 % across 18 s, each half eased in and out), only while a banner is shown and
// the window can be seen; a step moves the smooth gradient a few pixels, and each
// one is a frame drawn. The cover behind a banner is blurred once into a small
// picture rather than by a filter at every paint.
const DRIFT_PERIOD = 18000;

const DRIFT_STEP = 1000 / 3;

export let driftTimer = 0;

// CSS's ease-in-out, cubic-bezier(.42, 0, .58, 1), at `progress` in [0, 1].
function easeInOut(progress) {
  // One coordinate of the curve at `along` in [0, 1], from its two inner control points.
  const curve = (along, first, second) => 3 * first * along * (1 - along) ** 2 + 3 * second * along * along * (1 - along) + along ** 3;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const mid = (lo + hi) / 2;
    if (curve(mid, 0.42, 0.58) < progress) lo = mid; else hi = mid;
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
  for (const banner of banners) banner.style.backgroundPosition = at;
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

function blurPicture(picture, width, height) {
  const cw = Math.max(1, Math.round(width / BLUR_SCALE));
  const ch = Math.max(1, Math.round(height / BLUR_SCALE));
  const canvas = document.createElement('canvas');
  canvas.width = cw;
  canvas.height = ch;
  const context = canvas.getContext('2d');
  const scale = Math.max(cw / picture.naturalWidth, ch / picture.naturalHeight);
  context.drawImage(picture, (cw - picture.naturalWidth * scale) / 2, (ch - picture.naturalHeight * scale) / 2,
    picture.naturalWidth * scale, picture.naturalHeight * scale);
  const data = context.getImageData(0, 0, cw, ch);
  const px = new Float32Array(cw * ch * 4);
  for (let i = 0; i < px.length; i += 4) {
    const alpha = data.data[i + 3] / 255;
    px[i] = data.data[i] * alpha; px[i + 1] = data.data[i + 1] * alpha; px[i + 2] = data.data[i + 2] * alpha; px[i + 3] = alpha * 255;
  }
  const box = (radius, along, across, stride, step) => {
    const line = new Float32Array(along * 4);
    for (let j = 0; j < across; j++) {
      for (let i = 0; i < along; i++) for (let q = 0; q < 4; q++) line[i * 4 + q] = px[j * stride + i * step + q];
      for (let i = 0; i < along; i++) {
        for (let q = 0; q < 4; q++) {
          let sum = 0;
          for (let d = -radius; d <= radius; d++) { const n = i + d; if (n >= 0 && n < along) sum += line[n * 4 + q]; }
          px[j * stride + i * step + q] = sum / (2 * radius + 1);
        }
      }
    }
  };
  // Three passes of radii 5, 4, 5 give a gaussian of σ ≈ 5.2 px here: 40 px at full size.
  for (const radius of [5, 4, 5]) {
    box(radius, cw, ch, cw * 4, 4);
    box(radius, ch, cw, 4, cw * 4);
  }
  const saturation = 1.2;
  const matrix = [
    0.213 + 0.787 * saturation, 0.715 - 0.715 * saturation, 0.072 - 0.072 * saturation,
    0.213 - 0.213 * saturation, 0.715 + 0.285 * saturation, 0.072 - 0.072 * saturation,
    0.213 - 0.213 * saturation, 0.715 - 0.715 * saturation, 0.072 + 0.928 * saturation,
  ];
  for (let i = 0; i < px.length; i += 4) {
    const alpha = px[i + 3];
    const [red, green, blue] = [px[i], px[i + 1], px[i + 2]];
    const un = alpha > 0 ? 255 / alpha : 0;
    data.data[i] = (matrix[0] * red + matrix[1] * green + matrix[2] * blue) * un;
    data.data[i + 1] = (matrix[3] * red + matrix[4] * green + matrix[5] * blue) * un;
    data.data[i + 2] = (matrix[6] * red + matrix[7] * green + matrix[8] * blue) * un;
    data.data[i + 3] = alpha;
  }
  context.putImageData(data, 0, 0);
  return canvas.toDataURL('image/png');
}

// Gives the element's layer (its ::before) the blurred cover once the screen has
// painted; an element no longer shown, or a cover that does not load, gets none.
export function blurBehind(target, url) {
  requestAnimationFrame(() => setTimeout(() => {
    if (!target.isConnected || !target.offsetWidth) return;
    const width = target.offsetWidth + 80;
    const height = target.offsetHeight + 80;
    const key = `${width}x${height} ${url}`;
    const done = (soft) => target.style.setProperty('--art-soft', cssUrl(soft));
    if (blurred.has(key)) return done(blurred.get(key));
    // A picture of its own, not the one the banner shows: WebKit decodes that one
    // for the screen apart from its load, and a canvas given a picture it is
    // still decoding draws nothing (a blank blur). The canvas waits for its decoding.
    const picture = new Image();
    picture.src = url.startsWith('data:') ? url : url + (url.includes('?') ? '&' : '?') + 'blur';
    picture.decode().then(() => {
      let soft;
      try { soft = blurPicture(picture, width, height); } catch { return; }
      if (blurred.size > 16) blurred.clear();
      blurred.set(key, soft);
      done(soft);
    }, () => {});
  }, 0));
}
