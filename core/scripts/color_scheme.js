// The pane's colour scheme as the page sees it. The web engine has one appearance per process, yet
// panes side by side can be light and dark; this script makes a page see its own pane's scheme:
// prefers-color-scheme in the media rules of its stylesheets, in the media of its <link>, <style>
// and <source> elements and in matchMedia, and the root's used color-scheme (form controls,
// scroll bars, the canvas) where the page declares support for it. A cross-origin sheet whose
// rules cannot be read keeps its media rules as written; the probe names it while that matters.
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
      const owner = sheet.ownerNode;
      if (sheet === rootSheet || (owner && owner.__lmProbe)) continue;
      // The media of a <link> or <style> element: its sheet's media list, which the element's
      // own attribute keeps as the page wrote it.
      rewriteMedia(sheet, sheet.media);
      let rules = null;
      try {
        rules = sheet.cssRules;
      } catch (_) {
      }
      if (rules) visit(rules, 0);
      else if (owner && owner.localName === "link" && sheet.href) checkCrossOrigin(owner);
    }
    for (const source of Array.from(document.querySelectorAll("source[media]"))) rewriteSourceMedia(source);
  };

  // ---- Media of <source> elements ----

  // A picture chooses its image by its sources' media attributes alone, with no media list behind
  // them, so the attribute itself carries the pane's scheme. The page's own text is kept; a value
  // the page writes later (anything but what was written here) becomes the page's text.
  const sourceMedia = new WeakMap();
  const rewriteSourceMedia = (source) => {
    if (source.__lmProbe) return;
    const current = source.getAttribute("media");
    let record = sourceMedia.get(source);
    if (!record || current !== record.written) {
      if (current === null || !mentionsScheme(current)) {
        sourceMedia.delete(source);
        return;
      }
      record = { original: current, written: current };
      sourceMedia.set(source, record);
    }
    const wanted = scheme ? transform(record.original, scheme) : record.original;
    if (current !== wanted) source.setAttribute("media", wanted);
    record.written = wanted;
  };

  // ---- Sheets whose rules cannot be read ----

  // A cross-origin sheet that the page links without CORS hides its rules, so its colour-scheme
  // media stay as written and follow the engine's appearance, not the pane's. It is never copied,
  // replaced or disabled (hot reloading, theme switchers and strict content policies rely on the
  // page's own link); its text is fetched once, without credentials, to learn whether it holds
  // such media, and the probe names it while the pane's scheme differs from the engine's.
  const unreadableLinks = new Map();
  const checkedLinks = new WeakSet();
  const holdsSchemeMedia = (text) =>
    /@(?:media|import)\b[^{;]*prefers-color-scheme\s*:/i.test(String(text).replace(/\/\*[\s\S]*?(?:\*\/|$)/g, ""));
  // Once the checks under way have all ended, the page is probed again if one found a sheet.
  let checking = 0;
  let found = false;
  const checkCrossOrigin = (link) => {
    if (checkedLinks.has(link)) return;
    checkedLinks.add(link);
    checking++;
    const href = link.href;
    const unreadable = (read) => {
      unreadableLinks.set(link, read);
      found = true;
    };
    Promise.resolve()
      .then(() => fetch(href, { mode: "cors", credentials: "omit" }))
      .then((response) => (response.ok ? response.text() : Promise.reject(new Error("refused"))))
      .then((text) => {
        if (holdsSchemeMedia(text)) unreadable(true);
      }, () => unreadable(false))
      .finally(() => {
        if (--checking > 0 || !found) return;
        found = false;
        try {
          if (window.__lmNative) window.__lmNative.probe();
        } catch (_) {
        }
      });
  };
  window.__lmColorSchemeState = {
    // {url, uses: ["prefers-color-scheme"], read} for each such sheet still in the document, while
    // a scheme is emulated that the engine's own appearance does not match.
    get unreadableSheets() {
      const sheets = [];
      const differs = scheme !== null && !nativeMatches("(prefers-color-scheme: " + scheme + ")");
      for (const [link, read] of Array.from(unreadableLinks)) {
        if (!link.isConnected) unreadableLinks.delete(link);
        else if (differs) sheets.push({ url: link.href, uses: ["prefers-color-scheme"], read });
      }
      return sheets;
    },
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
    (node.localName === "style" || node.localName === "link" || node.localName === "meta" || node.localName === "source" ||
      (typeof node.querySelector === "function" && node.querySelector("style,link,meta,source") !== null));
  const sourcesIn = (node) =>
    node.nodeType !== 1 ? [] : node.localName === "source" ? [node]
      : typeof node.querySelectorAll === "function" ? Array.from(node.querySelectorAll("source[media]")) : [];
  new MutationObserver((records) => {
    // A picture's sources take the pane's scheme before the picture chooses again, not 30 ms later.
    for (const record of records) {
      if (record.type === "attributes" && record.target.localName === "source") rewriteSourceMedia(record.target);
      else if (record.type === "childList") for (const node of record.addedNodes) for (const source of sourcesIn(node)) rewriteSourceMedia(source);
    }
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
