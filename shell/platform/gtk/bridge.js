// Page side of the native bridge: window.__KORVANE_IPC__ with invoke, listen
// and unlisten. Runs before any page script.
(function () {
  'use strict';
  if (window.__KORVANE_IPC__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.korvane;
  var listeners = new Map(); // registration id -> { event, handler }
  var closeHandlers = new Set();

  function asError(reason) {
    if (reason instanceof Error) return reason;
    if (typeof reason === 'string') return new Error(reason);
    return new Error(String(reason && reason.message !== undefined ? reason.message : reason));
  }

  function invoke(cmd, args) {
    if (!channel) return Promise.reject(new Error('native bridge unavailable'));
    var message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asError(e));
    }
    // A result arrives as its JSON text (one string crosses between processes
    // far faster than the structure it describes).
    return channel.postMessage(message).then(function (text) {
      try {
        return JSON.parse(text);
      } catch (e) {
        throw new Error('invalid result from command');
      }
    }, function (reason) {
      throw asError(reason);
    });
  }

  var ipc = {
    invoke: invoke,
    listen: function (event, handler) {
      return invoke('plugin:event|listen', { event: event }).then(function (id) {
        listeners.set(id, { event: event, handler: handler });
        return id;
      });
    },
    unlisten: function (event, id) {
      listeners.delete(id);
      return invoke('plugin:event|unlisten', { event: event, eventId: id }).then(function () {});
    },
    beforeClose: function (handler) {
      var entry = { handler: handler };
      closeHandlers.add(entry);
      return function () { closeHandlers.delete(entry); };
    },
  };
  // Called by the shell when the window is asked to close: settles once every
  // handler's promise has (the shell stops waiting after a few seconds).
  Object.defineProperty(ipc, '__closing', {
    value: function () {
      var pending = [];
      closeHandlers.forEach(function (entry) {
        try {
          pending.push(Promise.resolve(entry.handler()));
        } catch (e) {
          pending.push(Promise.reject(e));
        }
      });
      return Promise.allSettled(pending).then(function () { return null; });
    },
  });
  Object.defineProperty(ipc, '__dispatch', {
    value: function (event, id, payload) {
      var entry = listeners.get(id);
      if (!entry || entry.event !== event) return;
      try {
        entry.handler(payload);
      } catch (e) {
        // A failing listener must not stop delivery to the others.
        setTimeout(function () { throw e; });
      }
    },
  });
  Object.defineProperty(window, '__KORVANE_IPC__', {
    value: Object.freeze(ipc),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Start-up measurements: the shell ends once the document has loaded, or
  // once an element matching window.__KORVANE_EXIT_WHEN_SHOWN__ is in it and
  // drawn.
  if (window === window.top && handlers && handlers.korvaneLoaded) {
    document.addEventListener('DOMContentLoaded', function () {
      var selector = window.__KORVANE_EXIT_WHEN_SHOWN__;
      if (!selector) return handlers.korvaneLoaded.postMessage('DOMContentLoaded');
      var observer = new MutationObserver(check);
      function check() {
        if (!document.querySelector(selector)) return;
        observer.disconnect();
        // Shown means drawn: the frame that lays the element out and paints
        // it follows the next animation-frame callback, and a task queued
        // from that callback runs once the frame is done.
        requestAnimationFrame(function () {
          setTimeout(function () {
            handlers.korvaneLoaded.postMessage('shown');
          }, 0);
        });
      }
      observer.observe(document, { childList: true, subtree: true });
      check();
    });
  }
})();
