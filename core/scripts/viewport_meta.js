// Reports the page's viewport meta content, now and whenever a meta element comes, goes or changes.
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

  const find = () => {
    for (const meta of document.getElementsByTagName("meta")) {
      const name = meta.getAttribute("name");
      if (name !== null && name.toLowerCase() === "viewport") return meta;
    }
    return null;
  };
  const report = () => {
    const meta = find();
    post({ type: "viewportMeta", content: meta ? meta.content : null });
  };
  report();

  const holdsMeta = (node) =>
    node.nodeType === 1 && (node.localName === "meta" || (typeof node.querySelector === "function" && node.querySelector("meta") !== null));
  const root = document.documentElement;
  if (!root) return;
  new MutationObserver((records) => {
    for (const record of records) {
      const relevant = record.type === "attributes"
        ? record.target.localName === "meta"
        : [...record.addedNodes, ...record.removedNodes].some(holdsMeta);
      if (relevant) {
        report();
        return;
      }
    }
  }).observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ["content", "name"] });
})();
