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
    // The relay's own word, below; a page cannot say it.
    if (message.type === "portRefused") return;
    message.mainFrame = mainFrame;
    try {
      handler.postMessage(message);
    } catch (_) {
    }
  }, true);

  // The engine drops a link or form navigation to a port it never connects to inside the page,
  // without asking the application: the page stays and nothing else tells of it. A followed link
  // or a submitted form whose address names a port is posted here once its event has run through
  // every listener (a page that prevents the default navigates nowhere); the application knows
  // which ports are blocked.
  const post = (event, address) => {
    let url;
    try {
      url = new URL(address, document.baseURI);
    } catch (_) {
      return;
    }
    if ((url.protocol !== "http:" && url.protocol !== "https:") || url.port === "") return;
    setTimeout(() => {
      if (event.defaultPrevented) return;
      try {
        handler.postMessage({ type: "portRefused", url: url.href, mainFrame });
      } catch (_) {
      }
    }, 0);
  };
  window.addEventListener("click", (event) => {
    if (event.button !== 0) return;
    const path = typeof event.composedPath === "function" ? event.composedPath() : [event.target];
    const link = path.find((node) => node instanceof Element && node.matches("a[href], area[href]"));
    if (link && !link.hasAttribute("download")) post(event, link.getAttribute("href"));
  }, true);
  window.addEventListener("submit", (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const action = submitter && submitter.hasAttribute("formaction") ? submitter.formAction : form.action;
    post(event, action);
  }, true);
})();
