// Tells the application, frame by frame, whether an editable element has focus, so that the pane
// knows when text entry is under way in any of its frames.
(() => {
  "use strict";
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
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
