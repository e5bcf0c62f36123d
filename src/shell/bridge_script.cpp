/*
 * Builds the JavaScript that gives a page its __ZELK__ object, and the random token placed in it.
 * A call from the page becomes one JSON text holding the command, its arguments and the token,
 * posted on the web view's message channel; the reply string settles the promise the page got.
 * Events go the other way: __ZELK_DELIVER__ takes a name and a JSON text and runs the handlers
 * registered under that name. The window and dialog functions are thin wrappers over the same
 * invoke.
 */
#include "shell/bridge_script.hpp"

#include <cstdlib>

#include "base/text.hpp"
#include "platform/random.hpp"

namespace zelk::shell {

namespace {
// Must match the placeholder in the script letter for letter: if it were not found, the replace
// below would throw std::out_of_range.
constexpr std::string_view token_mark = "@FRAME_TOKEN@";
}

// Sixteen random bytes become 32 lower-case hex digits; the bytes 0f a0 give "0fa0". Hex needs no
// escaping inside the script's quoted string.
std::string new_frame_token() {
  unsigned char bytes[16];
  // The system's random source always answers for so few bytes; no page may
  // talk to us with a guessable token.
  if (!platform::fill_random(bytes, sizeof bytes)) std::abort();
  return text::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The token goes in verbatim between single quotes, so it must hold no quote, backslash or line
// break. A second run in the same page returns at once and keeps the registered listeners. The
// reply o{"a":1} resolves to that object, while "enot found" rejects with "not found". Delivery
// walks a copy of the handlers, so one may unlisten during the call, and an exception is rethrown
// from a timer so that the remaining handlers still run. A payload that is not valid JSON is
// dropped.
std::string bridge_script(std::string_view frame_token) {
  // Replies come back as one string: "o" + JSON text, or "e" + the error text.
  static constexpr std::string_view script = R"JS((function () {
  'use strict';
  if (window.__ZELK__) return;
  const frame = '@FRAME_TOKEN@';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zelk;
  const post = channel ? channel.postMessage.bind(channel) : null;
  function invoke(cmd, args) {
    if (!post) return Promise.reject('IPC channel unavailable');
    let message;
    try {
      // Sent as JSON text: the native side reads it strictly, keys in the page's order.
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, frame: frame });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then(function (reply) {
      if (typeof reply !== 'string' || reply.length === 0) throw 'invalid reply';
      if (reply[0] === 'o') return JSON.parse(reply.slice(1));
      throw reply.slice(1);
    }, function (e) { throw (e && e.message) ? e.message : String(e); });
  }
  const listeners = new Map();
  let nextId = 1;
  function listen(name, handler) {
    const id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(function unlisten() {
      const m = listeners.get(name);
      if (m) m.delete(id);
    });
  }
  function deliver(name, payloadText) {
    const m = listeners.get(name);
    if (!m) return;
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (e) { return; }
    for (const handler of Array.from(m.values())) {
      try { handler({ event: name, payload: payload }); } catch (e) { setTimeout(function () { throw e; }); }
    }
  }
  function windowCall(op, args) { return invoke('shell:window.' + op, args || {}); }
  const current = {
    minimize: function () { return windowCall('minimize'); },
    toggleMaximize: function () { return windowCall('toggle_maximize'); },
    close: function () { return windowCall('close'); },
    startDragging: function () { return windowCall('start_dragging'); },
    isMaximized: function () { return windowCall('is_maximized'); },
    maximize: function () { return windowCall('maximize'); },
    unmaximize: function () { return windowCall('unmaximize'); },
    show: function () { return windowCall('show'); },
    hide: function () { return windowCall('hide'); },
    setFocus: function () { return windowCall('set_focus'); },
    setTitle: function (title) { return windowCall('set_title', { title: title }); },
    setAlwaysOnTop: function (on) { return windowCall('set_always_on_top', { value: on }); },
    setSize: function (w, h) { return windowCall('set_size', { width: w, height: h }); },
    setPosition: function (x, y) { return windowCall('set_position', { x: x, y: y }); },
    center: function () { return windowCall('center'); },
    destroy: function () { return windowCall('destroy'); },
  };
  const dialog = {
    message: function (text) { return invoke('shell:dialog.message', { message: String(text) }); },
    ask: function (text) { return invoke('shell:dialog.ask', { message: String(text) }); },
    confirm: function (text) { return invoke('shell:dialog.confirm', { message: String(text) }); },
    open: function (options) { return invoke('shell:dialog.open', options || {}); },
    save: function (options) { return invoke('shell:dialog.save', options || {}); },
  };
  Object.defineProperty(window, '__ZELK__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({ listen: listen }),
      window: Object.freeze({ getCurrent: function () { return current; } }),
      dialog: Object.freeze(dialog),
    }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__ZELK_DELIVER__', { value: deliver, writable: false, configurable: false, enumerable: false });
  // The bare drag-region attribute covers the marked element itself, not its children.
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-zelk-drag-region')) return;
    if (e.detail === 2) { windowCall('drag_region_toggle_maximize'); return; }
    windowCall('start_dragging');
  }, true);
})();)JS";
  std::string out(script);
  // Only the first occurrence is replaced, so the script must contain the mark once. The edit is
  // made on a copy, which leaves the static text ready for the next token.
  out.replace(out.find(token_mark), token_mark.size(), frame_token);
  return out;
}

}  // namespace zelk::shell
