// The message relay, run in the application's own script world in every frame.
// The "lumora" handler is reachable from this world only, so a page's own scripts cannot post to
// it; the page scripts hand their messages over as "__lmMessage" events on the document, and the
// relay posts each one with `mainFrame` set here, where the page cannot forge it.
(() => {
  "use strict";
  if (window.__lmRelay) return;
  window.__lmRelay = true;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.lumora;
  if (!handler) return;
  const mainFrame = window === window.top;
  document.addEventListener("__lmMessage", (event) => {
    let message;
    try {
      message = typeof event.detail === "string" ? JSON.parse(event.detail) : null;
    } catch (_) {
      return;
    }
    if (!message || typeof message !== "object" || Array.isArray(message) || typeof message.type !== "string") return;
    message.mainFrame = mainFrame;
    try {
      handler.postMessage(message);
    } catch (_) {
    }
  }, true);
})();
