// The main page's interface sounds, played by name through zelkSound. The web
// engine here cannot play <audio> from the app's own scheme, so each MP3 is
// fetched once and decoded for Web Audio; every play starts a fresh source, so
// a sound may overlap itself.
(function () {
  'use strict';

  const LEVEL = {
    click: 0.28, hover: 0.12, page: 0.45, toggle: 0.3, success: 0.32, error: 0.65,
    add: 0.75, remove: 0.7, launch: 0.5, fold: 0.6, unfold: 0.6,
  };
  const VOLUME = 0.6;
  // A big sound keeps the small ones that usually follow it quiet for a while.
  const BIG = { launch: 1500, add: 1200, remove: 1200 };
  // Without paint reports, the sounds load this long after the page's load.
  const PRELOAD_DELAY = 1000;
  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

  const settings = { sounds: true, hover: true };
  let quietUntil = 0;

  // Decoding needs no sound device: an offline context does it, and the live
  // context, which keeps the device open, is made at the first play. Both are
  // made on first need: starting the engine's audio costs the first display.
  const Live = window.AudioContext || window.webkitAudioContext;
  const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
  let decoder;
  function getDecoder() {
    if (decoder === undefined) {
      try {
        decoder = Live && Offline ? new Offline(2, 1, 44100) : null;
      } catch {
        decoder = null;
      }
    }
    return decoder;
  }
  let audio = null;

  function decode(bytes) {
    // Older engines only take callbacks; newer ones also return a promise.
    return new Promise((resolve, reject) => {
      const p = decoder.decodeAudioData(bytes, resolve, reject);
      if (p && typeof p.then === 'function') p.then(resolve, reject);
    });
  }

  const buffers = {};
  function load(name) {
    if (!buffers[name]) {
      buffers[name] = fetch('sounds/' + name + '.mp3')
        .then((response) => {
          if (!response.ok) throw new Error(response.status);
          return response.arrayBuffer();
        })
        .then(decode);
      // A sound that cannot be loaded stays silent; nothing is reported.
      buffers[name].catch(() => {});
    }
    return buffers[name];
  }

  function start(buffer, volume) {
    try {
      if (!audio) audio = new Live();
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      const source = audio.createBufferSource();
      source.buffer = buffer;
      const gain = audio.createGain();
      gain.gain.value = volume;
      source.connect(gain);
      gain.connect(audio.destination);
      source.start();
    } catch {
      // a refused play is silence
    }
  }

  function play(name) {
    if (!settings.sounds) return;
    if (name === 'hover' && !settings.hover) return;
    if (typeof name !== 'string' || !own(LEVEL, name)) return;
    const now = performance.now();
    if ((name === 'success' || name === 'click') && now < quietUntil) return;
    if (own(BIG, name)) quietUntil = now + BIG[name];
    if (!getDecoder()) return;
    const volume = Math.min(1, VOLUME * LEVEL[name]);
    load(name).then((buffer) => start(buffer, volume), () => {});
  }

  function set(values) {
    if (!values || typeof values !== 'object') return;
    for (const key of ['sounds', 'hover']) {
      if (own(values, key)) settings[key] = values[key];
    }
  }

  // All sounds are loaded ahead, but only once the page has painted, so that
  // starting the audio engine and decoding never hold back the first display.
  // An engine that does not report paints loads them a while after the page;
  // a sound played before then loads itself.
  let preloaded = false;
  function preload() {
    if (preloaded) return;
    preloaded = true;
    if (getDecoder()) for (const name of Object.keys(LEVEL)) load(name);
  }
  let painted = false;
  try {
    const seen = new PerformanceObserver((list) => {
      if (!list.getEntries().some((entry) => entry.name === 'first-contentful-paint')) return;
      seen.disconnect();
      preload();
    });
    seen.observe({ type: 'paint', buffered: true });
    painted = true;
  } catch {
    painted = false;
  }
  if (!painted) {
    const later = () => setTimeout(preload, PRELOAD_DELAY);
    if (document.readyState === 'complete') later();
    else window.addEventListener('load', later, { once: true });
  }

  // Every button clicks, before its own handler runs: data-sound names another
  // sound, an empty one none.
  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const button = target && target.closest('button');
    if (!button || button.disabled) return;
    const chosen = button.getAttribute('data-sound');
    if (chosen === null) play('click');
    else if (chosen !== '') play(chosen);
  }, true);

  // One hover sound per element entered; moving between its children is silent.
  document.addEventListener('mouseover', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const hit = target && target.closest('.tab, .game-card, .play, .logo-btn');
    if (!hit || hit.matches(':disabled')) return;
    const from = event.relatedTarget;
    if (from instanceof Node && hit.contains(from)) return;
    play('hover');
  });

  window.zelkSound = {
    play(name) {
      try {
        play(name);
      } catch {
        // play never fails
      }
    },
    set,
  };
})();
