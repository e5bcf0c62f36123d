// What the kit injects into a page before its own scripts: a stand-in for the
// shell's script interface (window.__ZELK__, in the shape the shell's bridge
// gives it) that answers commands from fixtures, records them and emits events;
// and probes that record policy violations and the sounds that start.
// Runs inside the page: it must not use anything from this module's scope.
export function pageInit(config) {
  const fake = {
    calls: [],
    sounds: [],
    violations: [],
    pending: new Map(),
    replies: config.replies || {},
    handlers: new Map(),
  };
  Object.defineProperty(window, '__fake', { value: fake, enumerable: false });

  document.addEventListener('securitypolicyviolation', (e) => {
    fake.violations.push(e.violatedDirective + ' ' + e.blockedURI);
  });

  // Sounds: a Web Audio buffer is known by the address its bytes came from, an
  // audio element by its source.
  const origin = new WeakMap();
  const soundName = (url) => {
    const m = /\/sounds\/([^/?#]+)\.(mp3|wav)/.exec(String(url || ''));
    return m ? m[1] : String(url || '?');
  };
  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function () {
    const url = this.url;
    return arrayBuffer.call(this).then((b) => { origin.set(b, url); return b; });
  };
  if (window.BaseAudioContext) {
    const decode = BaseAudioContext.prototype.decodeAudioData;
    BaseAudioContext.prototype.decodeAudioData = function (data, ok, bad) {
      const url = origin.get(data);
      const tag = (buffer) => { if (buffer) origin.set(buffer, url); return buffer; };
      const p = decode.call(this, data, ok && ((b) => ok(tag(b))), bad);
      return p && p.then ? p.then(tag) : p;
    };
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      fake.sounds.push({ name: soundName(origin.get(this.buffer)), at: performance.now() });
      return start.apply(this, args);
    };
  }
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    fake.sounds.push({ name: soundName(this.currentSrc || this.src), at: performance.now(), volume: this.volume });
    try { return play.call(this); } catch (e) { return Promise.reject(e); }
  };

  if (!config.bridge) return;

  const copy = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  const record = (cmd, args) => {
    const entry = { cmd, args: copy(args === undefined ? {} : args) };
    fake.calls.push(entry);
    // Kept outside the page as well, so calls made before a reload are not lost.
    if (typeof window.__zelkRecord === 'function') window.__zelkRecord(entry).catch(() => {});
  };
  function answer(cmd, args) {
    if (!Object.hasOwn(fake.replies, cmd)) return Promise.reject('Command ' + cmd + ' not found');
    let r = fake.replies[cmd];
    if (typeof r === 'string' && r.startsWith('$fn:')) {
      // A reply computed from the arguments, given as a function's source.
      r = (0, eval)('(' + r.slice(4) + ')')(args);
    }
    if (r && typeof r === 'object' && !Array.isArray(r)) {
      if (Object.hasOwn(r, '$error')) return Promise.reject(String(r.$error));
      if (r.$hold) {
        return new Promise((resolve, reject) => {
          if (!fake.pending.has(cmd)) fake.pending.set(cmd, []);
          fake.pending.get(cmd).push({ resolve, reject, value: r.value });
        });
      }
    }
    return Promise.resolve(copy(r));
  }
  function invoke(cmd, args) {
    record(String(cmd), args);
    return answer(String(cmd), args);
  }
  // Answers the held calls of a command, all of them, with a value or an error.
  fake.release = (cmd, value) => {
    const list = fake.pending.get(cmd) || [];
    fake.pending.delete(cmd);
    for (const p of list) p.resolve(copy(value === undefined ? p.value : value));
    return list.length;
  };
  fake.fail = (cmd, text) => {
    const list = fake.pending.get(cmd) || [];
    fake.pending.delete(cmd);
    for (const p of list) p.reject(String(text));
    return list.length;
  };
  fake.emit = (name, payload) => {
    const m = fake.handlers.get(name);
    if (!m) return 0;
    for (const h of Array.from(m.values())) h({ event: name, payload: copy(payload) });
    return m.size;
  };
  let nextId = 1;
  function listen(name, handler) {
    record('listen', { event: name });
    const id = nextId++;
    if (!fake.handlers.has(name)) fake.handlers.set(name, new Map());
    fake.handlers.get(name).set(id, handler);
    return Promise.resolve(() => { fake.handlers.get(name)?.delete(id); });
  }
  // The current window's operations go out as the shell's own commands
  // ("shell:window.toggle_maximize"); here they are only recorded.
  const windowOp = (op) => (...a) => {
    const wire = op.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
    record('shell:window.' + wire, a.length ? { args: a } : {});
    return Promise.resolve(wire === 'is_maximized' ? false : null);
  };
  const current = {};
  for (const op of ['minimize', 'toggleMaximize', 'close', 'startDragging', 'isMaximized', 'maximize', 'unmaximize',
    'show', 'hide', 'setFocus', 'setTitle', 'setAlwaysOnTop', 'setSize', 'setPosition', 'center', 'destroy']) {
    current[op] = windowOp(op);
  }
  const refused = (op) => () => { record('shell:dialog.' + op, {}); return Promise.reject('dialog.' + op + ' not allowed'); };
  Object.defineProperty(window, '__ZELK__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({ listen }),
      window: Object.freeze({ getCurrent: () => current }),
      dialog: Object.freeze({ message: refused('message'), ask: refused('ask'), confirm: refused('confirm'),
        open: refused('open'), save: refused('save') }),
    }),
    writable: false, configurable: false, enumerable: false,
  });
}
