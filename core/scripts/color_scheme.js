// The pane's colour scheme as the page sees it. The web engine has one appearance per process, yet
// panes side by side can be light and dark; this script makes a page see its own pane's scheme:
// prefers-color-scheme in the media rules of its stylesheets and in matchMedia, and the root's used
// color-scheme (form controls, scroll bars, the canvas) where the page declares support for it.
// A scheme of null follows the engine. The placeholder below is replaced by "light", "dark" or null.
(() => {
  "use strict";
  const requested = LUMORA_COLOR_SCHEME;
  if (typeof window.__lmSetColorScheme === "function") {
    window.__lmSetColorScheme(requested);
    return;
  }

  const normalScheme = (value) => (value === "dark" || value === "light" ? value : null);
  let scheme = null;
  const nativeMatchMedia = window.matchMedia;
  const nativeMatches = (query) => nativeMatchMedia.call(window, query).matches;

  // Each (prefers-color-scheme: X) feature becomes a feature that is always true or always
  // false, so the rest of the query keeps its meaning.
  const feature = /\(\s*prefers-color-scheme\s*:\s*([a-z-]+)\s*\)/gi;
  const mentionsScheme = (text) => /prefers-color-scheme\s*:/i.test(text);
  const transform = (query, target) =>
    String(query).replace(feature, (all, value) => (value.toLowerCase() === target ? "(width >= 0px)" : "(width < 0px)"));
  const evaluate = (query) => nativeMatches(scheme ? transform(query, scheme) : query);

  // ---- matchMedia ----

  let rootSheet = null;
  const records = new Set();
  const synthetic = new WeakSet();
  const watchShadow = (record) => {
    if (record.shadow) record.shadow.removeEventListener("change", record.onShadow);
    record.shadow = scheme ? nativeMatchMedia.call(window, transform(record.query, scheme)) : null;
    if (record.shadow) record.shadow.addEventListener("change", record.onShadow);
  };
  const announce = (record) => {
    const list = record.list.deref();
    if (!list) {
      if (record.shadow) record.shadow.removeEventListener("change", record.onShadow);
      records.delete(record);
      return;
    }
    const now = evaluate(record.query);
    if (now === record.last) return;
    record.last = now;
    let event;
    try {
      event = new MediaQueryListEvent("change", { matches: now, media: list.media });
    } catch (_) {
      event = new Event("change");
    }
    synthetic.add(event);
    list.dispatchEvent(event);
  };
  const matchMedia = function matchMedia(query) {
    const list = nativeMatchMedia.call(window, query);
    const text = String(query);
    if (!mentionsScheme(text)) return list;
    const record = { query: text, last: evaluate(text), list: new WeakRef(list), shadow: null, onShadow: null };
    record.onShadow = () => announce(record);
    try {
      Object.defineProperty(list, "matches", { configurable: true, enumerable: true, get: () => evaluate(text) });
    } catch (_) {
    }
    // Registered first, so it runs before the page's listeners: while a scheme is emulated the
    // engine's own change events are answered by ours; otherwise they pass with the value fixed up.
    list.addEventListener("change", (event) => {
      if (synthetic.has(event)) return;
      if (scheme) {
        event.stopImmediatePropagation();
        return;
      }
      record.last = evaluate(text);
    });
    watchShadow(record);
    records.add(record);
    return list;
  };
  try {
    window.matchMedia = matchMedia;
  } catch (_) {
  }

  // ---- Media rules of the page's stylesheets ----

  // Per media list owner: the page's own condition, and the serialization of what was last
  // written with the condition it was meant to be; a different text means the page changed it.
  const originals = new WeakMap();
  const written = new WeakMap();
  const lastWanted = new WeakMap();
  const rewriteMedia = (owner, list) => {
    if (!list || typeof list.mediaText !== "string") return;
    const current = list.mediaText;
    let original = originals.get(owner);
    if (original === undefined || current !== written.get(owner)) {
      if (!mentionsScheme(current)) {
        originals.delete(owner);
        written.delete(owner);
        return;
      }
      original = current;
      originals.set(owner, current);
    }
    const wanted = scheme ? transform(original, scheme) : original;
    if (current === written.get(owner) && lastWanted.get(owner) === wanted) return;
    if (current !== wanted) {
      try {
        list.mediaText = wanted;
      } catch (_) {
        return;
      }
    }
    written.set(owner, list.mediaText);
    lastWanted.set(owner, wanted);
  };
  const visit = (rules, depth) => {
    if (depth > 16) return;
    for (const rule of Array.from(rules)) {
      if (rule.media && typeof rule.media.mediaText === "string") rewriteMedia(rule, rule.media);
      if (typeof CSSImportRule === "function" && rule instanceof CSSImportRule && rule.styleSheet) {
        rewriteMedia(rule.styleSheet, rule.styleSheet.media);
        let imported = null;
        try {
          imported = rule.styleSheet.cssRules;
        } catch (_) {
        }
        if (imported) visit(imported, depth + 1);
      }
      let children = null;
      try {
        children = rule.cssRules;
      } catch (_) {
      }
      if (children && children.length) visit(children, depth + 1);
    }
  };
  const walk = () => {
    for (const sheet of Array.from(document.styleSheets)) {
      if (sheet === rootSheet || (sheet.ownerNode && sheet.ownerNode.__lmProbe)) continue;
      rewriteMedia(sheet, sheet.media);
      let rules = null;
      try {
        rules = sheet.cssRules;
      } catch (_) {
      }
      if (rules) visit(rules, 0);
    }
  };

  // ---- The root's used colour scheme ----

  let rootElement = null;
  const setRootText = (text) => {
    if (!rootElement) {
      try {
        if (!rootSheet) rootSheet = new CSSStyleSheet();
        rootSheet.replaceSync(text);
        if (!document.adoptedStyleSheets.includes(rootSheet)) document.adoptedStyleSheets = [...document.adoptedStyleSheets, rootSheet];
        return;
      } catch (_) {
      }
      rootElement = document.createElement("style");
      rootElement.id = "__lumoraColorScheme";
      rootElement.__lmProbe = true;
    }
    rootElement.textContent = text;
    if (!rootElement.isConnected) {
      const parent = document.head || document.documentElement;
      if (parent) parent.appendChild(rootElement);
    }
  };
  const setRootDisabled = (disabled) => {
    if (rootSheet) rootSheet.disabled = disabled;
    if (rootElement && rootElement.sheet) rootElement.sheet.disabled = disabled;
  };
  // The schemes the page itself declares on its root or in a color-scheme meta element.
  const declaredSchemes = () => {
    const schemes = new Set();
    const root = document.documentElement;
    if (root) {
      setRootDisabled(true);
      try {
        const value = getComputedStyle(root).getPropertyValue("color-scheme");
        for (const word of String(value).toLowerCase().split(/\s+/)) schemes.add(word);
      } finally {
        setRootDisabled(false);
      }
    }
    const meta = document.querySelector('meta[name="color-scheme" i]');
    if (meta) for (const word of String(meta.content).toLowerCase().split(/[\s,]+/)) schemes.add(word);
    return schemes;
  };
  // A page that supports the pane's scheme gets it for its controls and canvas, as a browser in
  // that appearance would give it; a page that declares nothing keeps the engine's default.
  const applyRoot = () => {
    let text = "";
    if (scheme && declaredSchemes().has(scheme)) text = ":root{color-scheme:" + scheme + " !important}";
    setRootText(text);
  };

  // ---- Keeping up with the page ----

  let flushTimer = null;
  const refresh = () => {
    flushTimer = null;
    walk();
    applyRoot();
  };
  const scheduleRefresh = () => {
    if (flushTimer === null) flushTimer = setTimeout(refresh, 30);
  };
  const holdsSheetOwner = (node) =>
    node.nodeType === 1 && !node.__lmProbe &&
    (node.localName === "style" || node.localName === "link" || node.localName === "meta" ||
      (typeof node.querySelector === "function" && node.querySelector("style,link,meta") !== null));
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target;
      if (record.type === "characterData" ? target.parentNode && target.parentNode.localName === "style"
          : record.type === "attributes" ? !target.__lmProbe
          : target.localName === "style" || [...record.addedNodes, ...record.removedNodes].some(holdsSheetOwner)) {
        scheduleRefresh();
        return;
      }
    }
  }).observe(document, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["media", "content", "style", "class"] });
  document.addEventListener("load", (event) => {
    const target = event.target;
    if (target && target.nodeType === 1 && (target.localName === "link" || target.localName === "style")) scheduleRefresh();
  }, true);
  document.addEventListener("DOMContentLoaded", refresh);
  addEventListener("load", refresh);

  window.__lmSetColorScheme = (value) => {
    scheme = normalScheme(value);
    for (let i = 0; i < window.frames.length; i++) {
      try {
        window.frames[i].postMessage({ __lmColorScheme: true, scheme }, "*");
      } catch (_) {
      }
    }
    walk();
    applyRoot();
    for (const record of Array.from(records)) {
      watchShadow(record);
      announce(record);
    }
  };
  // Only the parent frame speaks for the scheme; a frame's own page cannot.
  addEventListener("message", (event) => {
    const data = event.data;
    if (window.parent === window || event.source !== window.parent || !data || !data.__lmColorScheme) return;
    window.__lmSetColorScheme(data.scheme);
  });
  window.__lmSetColorScheme(requested);
})();
