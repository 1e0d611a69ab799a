// Tells the application, frame by frame, whether an editable element has focus, so that the pane
// knows when text entry is under way in any of its frames.
//
// It also reveals a focused field in a frame other than the main one, where the application
// cannot run scripts itself: the main frame posts {__lmRevealFocus: frame id, token} down the
// frame tree, each frame passes it on to its own frames, and the frame with that id measures its
// focused field against its visual viewport, scrolls it 8 px clear of the edges and posts
// {type: "focusReveal", frame, token, distance}.
(() => {
  "use strict";
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const scrollBy_ = window.scrollBy;
  const MessageEvent_ = window.CustomEvent;
  const stringify = JSON.stringify;
  const post = (message) => {
    try {
      dispatch.call(doc, new MessageEvent_("__lmMessage", { detail: stringify(message) }));
    } catch (_) {
    }
  };

  // Tells frames, and successive documents of one frame, apart.
  const frame = String(performance.timeOrigin) + String(Math.random());
  const textTypes = ["text", "search", "email", "url", "tel", "password", "number"];
  let last = false;

  const editableFocused = () => {
    let el = document.activeElement;
    while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
    if (!el) return false;
    if (el.disabled === true || el.readOnly === true) return false;
    if (String(el.inputMode || "").toLowerCase() === "none") return false;
    if (el.isContentEditable) return true;
    if (el.localName === "textarea") return true;
    if (el.localName === "input") return textTypes.includes(String(el.type || "").toLowerCase());
    return false;
  };
  const report = (force) => {
    const focused = editableFocused();
    if (force || focused !== last) {
      last = focused;
      post({ type: "editableFocus", frame, focused });
    }
  };

  // The distance to scroll by so that the focused field is fully visible with 8 px to spare.
  const revealDistance = () => {
    let e = document.activeElement;
    while (e?.shadowRoot?.activeElement) e = e.shadowRoot.activeElement;
    if (!e || !e.matches("input,textarea,[contenteditable]")) return 0;
    const r = e.getBoundingClientRect(), v = visualViewport, t = v?.offsetTop ?? 0, b = t + (v?.height ?? innerHeight);
    return r.bottom > b - 8 ? r.bottom - b + 8 : r.top < t + 8 ? r.top - t - 8 : 0;
  };
  if (window !== window.top) {
    addEventListener("message", (event) => {
      const data = event.data;
      if (!data || typeof data !== "object" || typeof data.__lmRevealFocus !== "string") return;
      // Requests come down the frame tree only.
      if (event.source !== window.parent) return;
      if (data.__lmRevealFocus !== frame) {
        for (let i = 0; i < window.frames.length; i++) {
          try {
            window.frames[i].postMessage({ __lmRevealFocus: data.__lmRevealFocus, token: data.token }, "*");
          } catch (_) {
          }
        }
        return;
      }
      let distance = 0;
      try {
        distance = revealDistance();
      } catch (_) {
        return;
      }
      if (!(Math.abs(distance) > 0.5)) return;
      scrollBy_.call(window, { top: distance, left: 0, behavior: "instant" });
      post({ type: "focusReveal", frame, token: data.token, distance });
    });
  }

  addEventListener("focusin", () => report(true), true);
  // Leaving an editable element without focusing another editable one reports false.
  addEventListener("focusout", () => queueMicrotask(() => report(false)), true);
  // A frame that goes away while a field has focus must not be left counted as editing.
  addEventListener("pagehide", () => {
    if (!last) return;
    last = false;
    post({ type: "editableFocus", frame, focused: false });
  });
})();
