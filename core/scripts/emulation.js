// Emulation of a mobile device's safe-area insets and viewport-height units inside a desktop web
// engine. Custom properties on the root hold the emulated values; the page's own stylesheet
// declarations that use env(safe-area-inset-*) or vh, svh, lvh and dvh are rewritten, value by
// value, to read them. Inline styles are never written and stylesheets are never copied, replaced
// or disabled; what cannot be rewritten is counted so the pane can say which rules are not emulated.
// The argument placeholder below is replaced by the emulation argument (twice).
(() => {
  "use strict";
  if (window.__lmEmulation) {
    if (typeof window.__lmApplyEmulation === "function") window.__lmApplyEmulation(LUMORA_EMULATION_ARGUMENT);
    return;
  }
  window.__lmEmulation = true;

  const sides = ["top", "right", "bottom", "left"];
  const unitNames = ["vh", "svh", "lvh", "dvh"];
  const allTags = "e,vh,svh,lvh,dvh";

  // ---- Rewriting one declaration value ----

  const envCall = /\b[eE][nN][vV]\(\s*safe-area-inset-(top|right|bottom|left)\s*(?=[,)])/g;
  // Digit runs are capped so that a hostile run of digits cannot make matching quadratic.
  const unitNumber = /(^|[^\w.#\/+-])([-+]?(?:\d{1,40}(?:\.\d{1,40})?|\.\d{1,40})(?:[eE][-+]?\d{1,4})?)(vh|svh|lvh|dvh)\b/gi;
  const hasEnvCall = (text) => {
    envCall.lastIndex = 0;
    return envCall.test(text);
  };
  const hasUnitNumber = (text) => {
    unitNumber.lastIndex = 0;
    return unitNumber.test(text);
  };

  // Strings, unquoted url() arguments and comments are protected and copied verbatim.
  const segments = (value) => {
    const out = [];
    const n = value.length;
    let openStart = 0;
    let i = 0;
    const protect = (end) => {
      if (i > openStart) out.push({ open: true, text: value.slice(openStart, i) });
      out.push({ open: false, text: value.slice(i, end) });
      i = end;
      openStart = end;
    };
    while (i < n) {
      const c = value[i];
      if (c === '"' || c === "'") {
        let j = i + 1;
        while (j < n && value[j] !== c) j += value[j] === "\\" ? 2 : 1;
        protect(Math.min(n, j + 1));
        continue;
      }
      if (c === "/" && value[i + 1] === "*") {
        const close = value.indexOf("*/", i + 2);
        protect(close < 0 ? n : close + 2);
        continue;
      }
      if ((c === "u" || c === "U") && /^url\(/i.test(value.slice(i, i + 4)) && !/[\w-]/.test(value[i - 1] || "")) {
        let k = i + 4;
        while (k < n && /\s/.test(value[k])) k++;
        if (value[k] !== '"' && value[k] !== "'") {
          const close = value.indexOf(")", k);
          protect(close < 0 ? n : close + 1);
          continue;
        }
      }
      i++;
    }
    if (n > openStart) out.push({ open: true, text: value.slice(openStart) });
    return out;
  };

  const rewriteOpen = (text, check) => {
    let count = 0;
    let result = "";
    let position = 0;
    let rest = null;
    for (;;) {
      envCall.lastIndex = position;
      const match = envCall.exec(text);
      if (!match) break;
      const open = match.index + match[0].indexOf("(");
      let depth = 1;
      let j = open + 1;
      while (j < text.length && depth > 0) {
        if (text[j] === "(") depth++;
        else if (text[j] === ")") depth--;
        j++;
      }
      if (depth > 0) {
        // An unclosed call stops the replacement: it and the rest of the segment stay as written.
        rest = text.slice(match.index);
        text = text.slice(0, match.index);
        break;
      }
      result += text.slice(position, match.index) + (check ? "0px" : "var(--lumora-safe-area-inset-" + match[1] + ",0px)");
      count++;
      position = j;
    }
    result += text.slice(position);
    unitNumber.lastIndex = 0;
    result = result.replace(unitNumber, (all, lead, number, unit) => {
      count++;
      unit = unit.toLowerCase();
      return lead + (check ? "calc(" + number + " * 1px)" : "calc(" + number + " * var(--lumora-" + unit + ",1" + unit + "))");
    });
    if (rest !== null) result += rest;
    return { text: result, count };
  };

  const rewriteValue = (value) => {
    value = String(value);
    if (value.includes("--lumora-")) return null;
    if (!hasEnvCall(value) && !hasUnitNumber(value)) return null;
    let next = "";
    let check = "";
    let count = 0;
    for (const segment of segments(value)) {
      if (!segment.open) {
        next += segment.text;
        check += segment.text;
        continue;
      }
      const rewritten = rewriteOpen(segment.text, false);
      next += rewritten.text;
      count += rewritten.count;
      check += rewriteOpen(segment.text, true).text;
    }
    if (count === 0) return null;
    return { value: next, count, check };
  };

  const tagsOf = (text) => {
    const tags = [];
    if (/\b[eE][nN][vV]\(\s*safe-area-inset-/.test(text)) tags.push("e");
    for (const unit of unitNames) {
      if (new RegExp("[\\d.]" + unit + "\\b", "i").test(text)) tags.push(unit);
    }
    return tags.join(",");
  };

  // ---- State ----

  // Cross-origin links whose rules the emulation cannot reach, with the tags of what they use
  // ("e,vh,svh,lvh,dvh" when their text could not be read either), and whether it was read.
  const unreadableLinks = new Map();
  const checkedLinks = new WeakSet();
  let leftRules = [];
  const leftElements = new Map();
  const hasValue = (v) => typeof v === "number" && Number.isFinite(v);
  const active = (tags) => {
    const insets = state.insets || {};
    const units = state.units || {};
    return String(tags).split(",").some((tag) => {
      if (tag === "e") return sides.some((side) => hasValue(insets[side]) && insets[side] > 0);
      return tag !== "" && hasValue(units[tag]);
    });
  };
  const state = {
    insets: { top: 0, right: 0, bottom: 0, left: 0 },
    units: {},
    rewritten: 0,
    faults: 0,
    walks: 0,
    pending: 0,
    get unreadable() {
      for (const link of Array.from(unreadableLinks.keys())) if (!link.isConnected) unreadableLinks.delete(link);
      return unreadableLinks.size;
    },
    // The unreadable sheets that matter now, by address: {url, uses (the active tags, "e" named
    // "env"), read}. A sheet whose uses the pane does not emulate is left out.
    get unreadableSheets() {
      const sheets = [];
      for (const [link, { tags, read }] of Array.from(unreadableLinks)) {
        if (!link.isConnected) {
          unreadableLinks.delete(link);
          continue;
        }
        const uses = tags.split(",").filter((tag) => tag && active(tag)).map((tag) => (tag === "e" ? "env" : tag));
        if (uses.length) sheets.push({ url: link.href, uses, read });
      }
      return sheets;
    },
    get unemulated() {
      let count = 0;
      for (const tags of leftRules) if (active(tags)) count++;
      for (const [element, tags] of Array.from(leftElements)) {
        if (!element.isConnected) {
          leftElements.delete(element);
          continue;
        }
        if (active(tags)) count++;
      }
      return count;
    },
  };
  // A developer hook: in debug mode, tests can rewrite single values directly.
  Object.defineProperty(state, "rewriteValue", { get: () => (window.__lmEmulationDebug ? rewriteValue : undefined) });
  window.__lmEmulationState = state;
  if (!Array.isArray(window.__lmVhSelectors)) window.__lmVhSelectors = [];
  if (!(window.__lmVhElements instanceof WeakSet)) window.__lmVhElements = new WeakSet();

  const debugLog = (reason, name, text) => {
    if (!window.__lmEmulationDebug) return;
    if (!Array.isArray(state.log)) state.log = [];
    state.log.push([reason, String(name), String(text).slice(0, 400)]);
  };

  let probeTimer = null;
  const requestProbe = () => {
    if (probeTimer !== null) clearTimeout(probeTimer);
    probeTimer = setTimeout(() => {
      probeTimer = null;
      try {
        if (window.__lmNative) window.__lmNative.probe();
      } catch (_) {
      }
    }, 150);
  };

  // ---- Raw stylesheet text into declarations ----

  const skipSpaceAndComments = (text) => {
    let i = 0;
    for (;;) {
      while (i < text.length && /\s/.test(text[i])) i++;
      if (text.startsWith("/*", i)) {
        const close = text.indexOf("*/", i + 2);
        if (close < 0) return text.length;
        i = close + 2;
        continue;
      }
      return i;
    }
  };
  const isAtRule = (piece) => piece[skipSpaceAndComments(piece)] === "@";
  const declarationsOf = (text) => {
    text = String(text);
    const declarations = [];
    const preludes = [];
    let depth = 0;
    let start = 0;
    const piece = (end) => {
      const body = text.slice(start, end);
      const colon = body.indexOf(":");
      if (colon < 0 || isAtRule(body)) return;
      let prelude = "";
      for (let k = preludes.length - 1; k >= 0; k--) {
        if (!isAtRule(preludes[k])) {
          prelude = preludes[k];
          break;
        }
      }
      declarations.push({ property: body.slice(0, colon).trim(), value: body.slice(colon + 1).trim(), prelude });
    };
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      if (c === "\\") {
        i++;
      } else if (c === "/" && text[i + 1] === "*") {
        const close = text.indexOf("*/", i + 2);
        i = close < 0 ? text.length : close + 1;
      } else if (c === '"' || c === "'") {
        let j = i + 1;
        while (j < text.length && text[j] !== c) j += text[j] === "\\" ? 2 : 1;
        i = j;
      } else if (c === "(") {
        depth++;
      } else if (c === ")") {
        if (depth > 0) depth--;
      } else if (depth === 0) {
        if (c === "{") {
          preludes.push(text.slice(start, i));
          start = i + 1;
        } else if (c === ";" || c === "}") {
          piece(i);
          if (c === "}") preludes.pop();
          start = i + 1;
        }
      }
    }
    if (start < text.length) piece(text.length);
    return declarations;
  };
  const countUses = (text) => declarationsOf(text).filter((d) => rewriteValue(d.value) !== null).length;
  // The tags of every use in a text (see tagsOf), joined by ",".
  const textTags = (text) => {
    const found = new Set();
    for (const d of declarationsOf(text)) {
      if (rewriteValue(d.value) === null) continue;
      for (const tag of tagsOf(d.value).split(",")) if (tag) found.add(tag);
    }
    return allTags.split(",").filter((tag) => found.has(tag)).join(",");
  };

  // ---- Property families of the engine ----

  let families = null;
  const scratchElement = document.createElement("div");
  const scratch = () => {
    const style = scratchElement.style;
    style.cssText = "";
    return style;
  };
  const familiesOf = () => {
    if (families) return families;
    const names = new Set();
    try {
      const computed = getComputedStyle(document.documentElement);
      for (let i = 0; i < computed.length; i++) names.add(computed[i]);
    } catch (_) {
    }
    const fresh = document.createElement("div").style;
    for (const key in fresh) {
      let text;
      try {
        text = fresh[key];
      } catch (_) {
        continue;
      }
      if (typeof text !== "string") continue;
      if (key.includes("-")) {
        names.add(key);
        continue;
      }
      const dashed = key.replace(/[A-Z]/g, (letter) => "-" + letter.toLowerCase());
      names.add(dashed);
      if (/^(webkit|moz|ms|epub)-/.test(dashed)) names.add("-" + dashed);
    }
    const shorthands = new Map();
    const owners = new Map();
    for (const name of names) {
      if (name === "all" || name.startsWith("--")) continue;
      const style = scratch();
      try {
        style.setProperty(name, "inherit");
      } catch (_) {
        continue;
      }
      if (style.length < 2) continue;
      const longhands = [];
      for (let i = 0; i < style.length; i++) longhands.push(style[i]);
      shorthands.set(name, longhands);
      for (const longhand of longhands) {
        if (!owners.has(longhand)) owners.set(longhand, []);
        owners.get(longhand).push(name);
      }
    }
    families = { shorthands, owners };
    return families;
  };
  // The object model moves a property to the end when a later declaration of the same logical
  // group maps the other way, which would change which declaration wins.
  const orderHolds = (names, writes) => {
    const style = scratch();
    const same = () => {
      if (style.length !== names.length) return false;
      for (let i = 0; i < names.length; i++) if (style[i] !== names[i]) return false;
      return true;
    };
    try {
      for (const name of names) style.setProperty(name, "inherit");
      if (!same()) return false;
      for (const property of writes) {
        style.setProperty(property, "initial");
        if (!same()) return false;
      }
    } catch (_) {
      return false;
    }
    return true;
  };

  // ---- One declaration block ----

  const withoutLumoraVars = (text) => {
    let out = "";
    let i = 0;
    const pattern = /var\(\s*--lumora-/gi;
    for (;;) {
      pattern.lastIndex = i;
      const match = pattern.exec(text);
      if (!match) break;
      let depth = 1;
      let j = match.index + 4;
      while (j < text.length && depth > 0) {
        if (text[j] === "(") depth++;
        else if (text[j] === ")") depth--;
        j++;
      }
      out += text.slice(i, match.index);
      i = j;
    }
    return out + text.slice(i);
  };
  const emptyDeclaration = /:\s*(?:!important\s*)?;/;
  const heightLike = /^(?:min-)?(?:height|block-size)$/;
  const vhNumber = /(?:^|[^\w.-])(?:\d+\.?\d*|\.\d+)vh\b/i;
  const propertyList = (style) => {
    const list = [];
    for (let i = 0; i < style.length; i++) list.push(style[i]);
    return list;
  };
  const selectorOf = (rule) => {
    if (typeof rule.selectorText === "string") return rule.selectorText;
    if (typeof rule.keyText === "string") return rule.keyText;
    for (let parent = rule.parentRule; parent; parent = parent.parentRule)
      if (typeof parent.selectorText === "string") return parent.selectorText;
    return "";
  };

  const processBlock = (style, rule) => {
    const count = style.length;
    if (count === 0) return "";
    const text = style.cssText;
    const stripped = withoutLumoraVars(text);
    if (!hasEnvCall(stripped) && !hasUnitNumber(stripped) && !emptyDeclaration.test(text)) return "";

    const names = propertyList(style);
    const work = [];
    const covered = new Set();
    let opaque = false;
    let vhInHeight = false;
    const consider = (property, value) => {
      if (heightLike.test(property) && vhNumber.test(value) && !value.includes("--lumora-")) vhInHeight = true;
      const rewritten = rewriteValue(value);
      if (rewritten) work.push({ property, old: value, value: rewritten.value, count: rewritten.count, check: rewritten.check });
    };
    for (const name of names) {
      if (name === "all" || covered.has(name)) continue;
      const value = style.getPropertyValue(name);
      if (value !== "") {
        consider(name, value);
        continue;
      }
      // Set by a shorthand that holds a var() or env(): consider the shorthand instead.
      if (name.startsWith("--")) continue;
      const family = familiesOf();
      let found = false;
      for (const owner of family.owners.get(name) || []) {
        const whole = style.getPropertyValue(owner);
        if (whole === "") continue;
        for (const longhand of family.shorthands.get(owner) || []) covered.add(longhand);
        consider(owner, whole);
        found = true;
        break;
      }
      if (!found) opaque = true;
    }

    if (vhInHeight && rule && typeof rule.selectorText === "string" && !window.__lmVhSelectors.includes(rule.selectorText))
      window.__lmVhSelectors.push(rule.selectorText);

    const workTags = () => tagsOf(work.map((item) => item.old).join(" "));
    if (opaque) return work.length ? "left:" + workTags() : "hidden";
    if (work.length === 0) return "";
    if (!orderHolds(names, work.map((item) => item.property))) return "left:" + workTags();

    // A value holding var() always parses, so a rewritten value could otherwise turn into one the
    // engine rejects only at computed-value time, and the property would silently fall back.
    for (const item of work) {
      if (/var\(/i.test(item.old)) continue;
      const probe = scratch();
      try {
        probe.setProperty(item.property, item.check);
      } catch (_) {
        return "left:" + workTags();
      }
      if (probe.getPropertyValue(item.property) === "") return "left:" + workTags();
    }

    const written = [];
    let failed = false;
    for (const item of work) {
      const priority = style.getPropertyPriority(item.property);
      written.push({ item, priority });
      let ok = true;
      try {
        style.setProperty(item.property, item.value, priority);
        const now = style.getPropertyValue(item.property);
        ok = now !== "" && now !== item.old;
      } catch (_) {
        ok = false;
      }
      if (!ok) {
        failed = true;
        break;
      }
    }
    if (failed) {
      for (const { item, priority } of written) {
        try {
          style.setProperty(item.property, item.old, priority);
          if (style.getPropertyValue(item.property) !== item.old) state.faults++;
        } catch (_) {
          state.faults++;
        }
      }
    } else {
      for (const item of work) state.rewritten += item.count;
    }
    const after = propertyList(style);
    if (after.length !== names.length || after.some((name, i) => name !== names[i])) state.faults++;
    return failed ? "left:" + workTags() : "";
  };

  // ---- Stylesheet walks ----

  let walkGeneration = 0;
  let lastWalkEnd = 0;
  let lastWalkCost = 0;
  let lastFingerprint = "";
  const sources = new WeakMap();

  // The engine lists adopted sheets among the document's sheets: the custom properties' own
  // sheet must never be rewritten (it would come to refer to itself).
  let constructed = null;
  const isOwnSheet = (sheet) => sheet === constructed || !!(sheet.ownerNode && sheet.ownerNode.__lmProbe);

  const fingerprint = () => {
    let text = "";
    for (const sheet of Array.from(document.styleSheets)) {
      if (isOwnSheet(sheet)) continue;
      let rules = null;
      try {
        rules = sheet.cssRules;
      } catch (_) {
      }
      text += (rules ? rules.length : -1) + ",";
    }
    return text;
  };

  const checkCrossOrigin = (link, href) => {
    if (checkedLinks.has(link)) return;
    checkedLinks.add(link);
    state.pending++;
    const unreadable = (tags, read) => {
      unreadableLinks.set(link, { tags, read });
      requestProbe();
    };
    Promise.resolve()
      .then(() => fetch(href, { mode: "cors", credentials: "omit" }))
      .then((response) => (response.ok ? response.text() : Promise.reject(new Error("refused"))))
      .then((text) => {
        if (countUses(text) > 0) unreadable(textTags(text), true);
      }, () => unreadable(allTags, false))
      .finally(() => {
        state.pending--;
      });
  };

  const sourceOf = (sheet) => {
    if (sources.has(sheet)) return sources.get(sheet);
    let promise;
    const owner = sheet.ownerNode;
    if (owner && owner.localName === "style") {
      promise = Promise.resolve(owner.textContent);
    } else if (sheet.href) {
      promise = Promise.resolve()
        .then(() => fetch(sheet.href, { credentials: "same-origin", cache: "force-cache" }))
        .then((response) => (response.ok ? response.text() : null), () => null);
    } else {
      promise = Promise.resolve(null);
    }
    sources.set(sheet, promise);
    return promise;
  };
  const normalSelector = (text) =>
    String(text).replace(/\/\*[\s\S]*?\*\//g, "").replace(/\s+/g, "").replace(/["']/g, "").replace(/::/g, ":").toLowerCase();

  const checkHiddenBlock = (rule, sheet, generation) => {
    state.pending++;
    sourceOf(sheet)
      .then((source) => {
        if (generation !== walkGeneration) return;
        let tags = "";
        if (source === null || source === undefined) {
          tags = allTags;
        } else {
          const selector = normalSelector(selectorOf(rule));
          const family = familiesOf();
          const declarations = declarationsOf(source);
          const needing = declarations.filter((d) =>
            family.shorthands.has(d.property.toLowerCase()) && /(?:var|env)\(/i.test(d.value) && rewriteValue(d.value) !== null);
          const own = needing.filter((d) => normalSelector(d.prelude) === selector);
          if (own.length) tags = tagsOf(own.map((d) => d.value).join(" "));
          else if (needing.length && !declarations.some((d) => normalSelector(d.prelude) === selector))
            tags = tagsOf(needing.map((d) => d.value).join(" "));
        }
        if (tags) {
          leftRules.push(tags);
          debugLog("source", selectorOf(rule), rule.cssText || "");
          requestProbe();
        }
      })
      .finally(() => {
        state.pending--;
      });
  };

  const isBlockRule = (rule) =>
    (typeof CSSStyleRule === "function" && rule instanceof CSSStyleRule) ||
    (typeof CSSKeyframeRule === "function" && rule instanceof CSSKeyframeRule) ||
    (typeof CSSNestedDeclarations === "function" && rule instanceof CSSNestedDeclarations);

  const walkSheets = () => {
    state.walks++;
    const generation = ++walkGeneration;
    const started = performance.now();
    const left = [];
    const hidden = [];
    const visit = (rules, depth, sheet) => {
      if (depth > 16) return;
      for (const rule of Array.from(rules)) {
        if (isBlockRule(rule) && rule.style) {
          const result = processBlock(rule.style, rule);
          if (result === "hidden") {
            hidden.push({ rule, sheet });
          } else if (result.startsWith("left:")) {
            left.push(result.slice(5));
            debugLog("left", selectorOf(rule), rule.cssText || "");
          }
        }
        let children = null;
        try {
          children = rule.cssRules;
        } catch (_) {
        }
        if (children && children.length) visit(children, depth + 1, sheet);
        if (typeof CSSImportRule === "function" && rule instanceof CSSImportRule && rule.styleSheet) {
          let imported = null;
          try {
            imported = rule.styleSheet.cssRules;
          } catch (_) {
          }
          if (imported) visit(imported, depth + 1, rule.styleSheet);
        }
      }
    };
    for (const sheet of Array.from(document.styleSheets)) {
      const owner = sheet.ownerNode;
      if (isOwnSheet(sheet)) continue;
      let rules = null;
      try {
        rules = sheet.cssRules;
      } catch (_) {
      }
      if (rules) visit(rules, 0, sheet);
      else if (owner && owner.localName === "link" && sheet.href) checkCrossOrigin(owner, sheet.href);
    }
    leftRules = left;
    lastFingerprint = fingerprint();
    lastWalkEnd = performance.now();
    lastWalkCost = lastWalkEnd - started;
    for (const { rule, sheet } of hidden) checkHiddenBlock(rule, sheet, generation);
  };

  // Inline styles belong to the page's own scripts: they are examined, never written.
  const checkElement = (element) => {
    const before = leftElements.get(element);
    leftElements.delete(element);
    if (element.__lmProbe || !element.style) return before !== undefined;
    const style = element.style;
    const values = [];
    for (let i = 0; i < style.length; i++) {
      const value = style.getPropertyValue(style[i]);
      if (rewriteValue(value) !== null) values.push(value);
    }
    let tags = values.length ? tagsOf(values.join(" ")) : "";
    if (!tags && emptyDeclaration.test(style.cssText)) {
      const family = familiesOf();
      const needing = declarationsOf(element.getAttribute("style") || "").filter((d) =>
        family.shorthands.has(d.property.toLowerCase()) && /(?:var|env)\(/i.test(d.value) && rewriteValue(d.value) !== null);
      tags = tagsOf(needing.map((d) => d.value).join(" "));
    }
    if (tags) {
      leftElements.set(element, tags);
      debugLog("inline", element.localName, element.getAttribute("style") || "");
    }
    return before !== leftElements.get(element);
  };

  const fullWalk = () => {
    walkSheets();
    for (const element of Array.from(document.querySelectorAll("[style]"))) checkElement(element);
    requestProbe();
  };

  // ---- Incremental updates ----

  const dirty = new Set();
  let sheetsChanged = false;
  let flushTimer = null;
  const isSheetOwner = (node) => node.localName === "style" || node.localName === "link";
  const holdsSheetOwner = (node) =>
    node.nodeType === 1 && !node.__lmProbe && (isSheetOwner(node) || (typeof node.querySelector === "function" && node.querySelector("style,link") !== null));
  const flush = () => {
    flushTimer = null;
    let changed = false;
    for (const element of Array.from(dirty)) if (element.isConnected && checkElement(element)) changed = true;
    dirty.clear();
    if (changed) requestProbe();
    if (!sheetsChanged && fingerprint() === lastFingerprint) return;
    // Walks are spaced so that their cost stays near a tenth of the page's time.
    const wait = Math.min(2000, 10 * lastWalkCost) - (performance.now() - lastWalkEnd);
    if (wait > 1) {
      sheetsChanged = true;
      flushTimer = setTimeout(flush, wait);
      return;
    }
    sheetsChanged = false;
    walkSheets();
    requestProbe();
  };
  const scheduleFlush = () => {
    if (flushTimer === null) flushTimer = setTimeout(flush, 30);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target;
      if (record.type === "attributes") {
        if (!target.__lmProbe) dirty.add(target);
      } else if (record.type === "characterData") {
        const parent = target.parentNode;
        if (parent && parent.localName === "style") sheetsChanged = true;
      } else {
        if (target.localName === "style") sheetsChanged = true;
        for (const node of [...record.addedNodes, ...record.removedNodes]) if (holdsSheetOwner(node)) sheetsChanged = true;
        for (const node of record.addedNodes) {
          if (node.nodeType !== 1 || node.__lmProbe) continue;
          if (node.hasAttribute("style")) dirty.add(node);
          for (const inner of node.querySelectorAll("[style]")) dirty.add(inner);
        }
      }
    }
    scheduleFlush();
  }).observe(document, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["style"] });
  document.addEventListener("load", (event) => {
    const target = event.target;
    if (target && target.nodeType === 1 && isSheetOwner(target)) {
      sheetsChanged = true;
      scheduleFlush();
    }
  }, true);

  // ---- Custom properties and applying values ----

  let fallbackElement = null;
  const number = (v) => (hasValue(v) ? v : 0);
  const writeProperties = () => {
    const insets = state.insets || {};
    const units = state.units || {};
    const text = ":root{" +
      sides.map((side) => "--lumora-safe-area-inset-" + side + ":" + number(insets[side]) + "px").join(";") + ";" +
      unitNames.map((unit) => "--lumora-" + unit + ":" + (hasValue(units[unit]) ? units[unit] / 100 + "px" : "1" + unit)).join(";") +
      "}";
    let done = false;
    if (!fallbackElement) {
      try {
        if (!constructed) constructed = new CSSStyleSheet();
        constructed.replaceSync(text);
        // A page that assigns its own list drops ours; it is added back on the next apply.
        if (!document.adoptedStyleSheets.includes(constructed))
          document.adoptedStyleSheets = [...document.adoptedStyleSheets, constructed];
        done = true;
      } catch (_) {
      }
    }
    if (!done) {
      if (!fallbackElement) {
        fallbackElement = document.createElement("style");
        fallbackElement.id = "__lumoraEmulation";
        fallbackElement.__lmProbe = true;
      }
      fallbackElement.textContent = text;
      if (!fallbackElement.isConnected) {
        const parent = document.head || document.documentElement;
        if (parent) parent.appendChild(fallbackElement);
      }
    }
    window.__lmSafeAreaEnv = { insets: Object.assign({}, insets), substituted: Math.max(1, state.rewritten) };
    window.__lmViewportUnits = { units: Object.assign({}, units), substituted: state.rewritten };
  };

  window.__lmApplyEmulation = (v) => {
    if (!v || typeof v !== "object") return;
    state.insets = v.insets && typeof v.insets === "object" ? v.insets : {};
    state.units = v.units && typeof v.units === "object" ? v.units : {};
    writeProperties();
    fullWalk();
  };

  document.addEventListener("DOMContentLoaded", fullWalk);
  addEventListener("load", fullWalk);
  window.__lmApplyEmulation(LUMORA_EMULATION_ARGUMENT);
})();
