// The page bridge: the application's handle on a pane's page (window.__lmNative).
// Reports leadership claims, navigation intent, the pane's own scrolling and page measurements;
// applies positions handed over from a leading pane and keeps them applied through layout changes.
// Positions cross between panes as normalized progress, never as pixel offsets.
(() => {
  "use strict";
  if (window.__lmNative) return;

  // Messages go to the isolated script world, whose relay adds the frame and posts them to the
  // "lumora" handler; references are taken now so later page code cannot reroute them.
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

  const pageClock = () => performance.now();
  const wallClock = () => performance.timeOrigin + performance.now();
  const capturing = () => !!window.__lumoraChromeCapture;
  const scrollingElement = () => document.scrollingElement || document.documentElement;

  const geometry = () => {
    const el = scrollingElement();
    if (!el) return { top: 0, left: 0, sh: 0, ch: 0, sw: 0, cw: 0, el: null };
    return { top: el.scrollTop, left: el.scrollLeft, sh: el.scrollHeight, ch: el.clientHeight, sw: el.scrollWidth, cw: el.clientWidth, el };
  };
  const verticalProgress = (g) => {
    const range = g.sh - g.ch;
    if (range > 0) return Math.min(1, Math.max(0, g.top / range));
    return 0;
  };
  const horizontalProgress = (g) => g.left / Math.max(1, g.sw - g.cw);
  const offsets = () => {
    const g = geometry();
    return { x: g.left, y: g.top };
  };

  let suppressUntil = 0;
  let lastY = window.scrollY;
  let inputUntil = 0;
  let eventAt = 0;
  let moving = false;
  let nativeMotion = false;
  let inputSession = false;
  let heldProgress = null;
  let linked = false;
  let lastGeometry = "";
  let lastSentProgress = -1;
  let settleTimer = null;
  let reflowTimer = null;
  let republishTimers = [];
  let repairFrame = null;

  const native = {};

  const sendScroll = (settle, delta) => {
    const g = geometry();
    const progress = verticalProgress(g);
    lastSentProgress = progress;
    native.sentScrollMessages += 1;
    post({
      type: "scroll",
      settle,
      eventAt,
      progress,
      progressX: horizontalProgress(g),
      x: g.left,
      y: g.top,
      clientHeight: g.ch,
      delta,
      range: g.sh - g.ch,
      bottom: g.top + g.ch >= g.sh - 2,
    });
  };

  const restore = () => {
    if (!heldProgress || capturing()) return;
    const g = geometry();
    if (!g.el) return;
    const left = heldProgress.x * Math.max(0, g.sw - g.cw);
    const top = heldProgress.y * Math.max(0, g.sh - g.ch);
    if (Math.abs(g.left - left) > 0.5 || Math.abs(g.top - top) > 0.5)
      g.el.scrollTo({ left, top, behavior: "instant" });
    lastY = g.el.scrollTop;
  };

  // A held position is re-applied before every paint: the engine can restore a scroll anchor
  // after the resize observers ran and before the next scroll event.
  const repair = () => {
    repairFrame = null;
    if (heldProgress && linked) {
      restore();
      repairFrame = requestAnimationFrame(repair);
    }
  };
  const hold = (position) => {
    heldProgress = position;
    if (repairFrame === null) repairFrame = requestAnimationFrame(repair);
  };

  const clearSettle = () => {
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
  };

  // Ends a movement: exactly one settle message, after the last scroll event, scroll end and
  // native motion of the movement.
  const finishMovement = () => {
    settleTimer = null;
    if (!moving || nativeMotion) return;
    moving = false;
    if (linked) {
      const g = geometry();
      hold({ x: horizontalProgress(g), y: verticalProgress(g) });
    }
    sendScroll(true, 0);
  };
  const scheduleSettle = () => {
    clearSettle();
    if (!nativeMotion) settleTimer = setTimeout(finishMovement, 150);
  };

  const republish = () => {
    for (const timer of republishTimers) clearTimeout(timer);
    const send = () => {
      if (nativeMotion && !heldProgress && !capturing()) sendScroll(false, 0);
    };
    republishTimers = [setTimeout(send, 0), setTimeout(send, 96)];
  };

  let probe = () => {};

  const reflow = () => {
    if (capturing()) return;
    const g = geometry();
    const text = g.cw + ":" + g.ch + ":" + g.sw + ":" + g.sh;
    if (text === lastGeometry) return;
    lastGeometry = text;
    // A pane in native motion is never held: a change of range moves its real progress
    // without any scroll event, so the followers must learn where it now is.
    if (nativeMotion && !heldProgress) republish();
    restore();
    if (reflowTimer !== null) clearTimeout(reflowTimer);
    reflowTimer = setTimeout(() => {
      reflowTimer = null;
      restore();
      probe();
    }, 32);
  };

  const claim = () => {
    heldProgress = null;
    inputSession = true;
    inputUntil = pageClock() + 1000;
    suppressUntil = 0;
    post({ type: "leader" });
  };

  native.scroll = (p, x = 0, leaderEventAt = null) => {
    if (linked) hold({ x, y: p });
    else heldProgress = null;
    moving = false;
    nativeMotion = false;
    inputSession = false;
    inputUntil = 0;
    clearSettle();
    // The scroll events of this very change must not be published back.
    suppressUntil = pageClock() + 150;
    const g = geometry();
    if (g.el) {
      g.el.scrollTo({ left: x * Math.max(0, g.sw - g.cw), top: p * Math.max(0, g.sh - g.ch), behavior: "instant" });
      lastY = g.el.scrollTop;
    }
    const last = native.lastAppliedScroll;
    if (!last || last.leaderEventAt !== leaderEventAt)
      native.lastAppliedScroll = { at: wallClock(), leaderEventAt, progress: verticalProgress(geometry()) };
    return offsets();
  };
  native.preserveProgress = (p, x = 0) => {
    if (nativeMotion) {
      // The pane under a physical gesture owns its scroll.
      heldProgress = null;
      reflow();
      republish();
    } else {
      hold({ x, y: p });
      restore();
      reflow();
    }
    return offsets();
  };
  native.viewportSettled = () => {
    reflow();
    restore();
    if (nativeMotion && !heldProgress && !capturing() && Math.abs(verticalProgress(geometry()) - lastSentProgress) > 0.000001)
      sendScroll(false, 0);
    return offsets();
  };
  native.releaseProgress = () => {
    heldProgress = null;
  };
  native.setLinked = (enabled) => {
    linked = !!enabled;
    if (!linked) heldProgress = null;
  };
  native.probe = () => {
    probe();
  };
  native.claim = claim;
  native.motion = (active) => {
    nativeMotion = !!active;
    if (!active) {
      scheduleSettle();
      return;
    }
    clearSettle();
    if (inputSession) {
      heldProgress = null;
      suppressUntil = 0;
      moving = true;
    }
  };
  native.sentScrollMessages = 0;
  window.__lmNative = native;

  const passiveCapture = { capture: true, passive: true };

  // Leadership is claimed by input only. Wheel events do not claim: they cannot tell a gesture
  // from the momentum of an earlier one; the application claims for native wheel gestures.
  for (const type of ["pointerdown", "touchstart", "touchmove", "keydown"])
    addEventListener(type, claim, passiveCapture);
  for (const type of ["click", "submit", "keydown"])
    addEventListener(type, () => post({ type: "navigationIntent" }), passiveCapture);
  addEventListener("pointermove", (event) => {
    if (event.buttons) claim();
  }, passiveCapture);

  const tracker = window.__lmCaptureReady;
  const registerInternal = (fn) => {
    try {
      if (tracker && tracker.internalTimers && typeof tracker.internalTimers.add === "function")
        tracker.internalTimers.add(fn);
    } catch (_) {
    }
  };
  registerInternal(finishMovement);

  addEventListener("scrollend", scheduleSettle, { passive: true });
  addEventListener("scroll", () => {
    if (capturing()) return;
    // Movement caused by a resize or by scroll anchoring is not input: the held position stays
    // the canonical one until the next real gesture or key press.
    if (heldProgress) {
      restore();
      return;
    }
    eventAt = wallClock();
    const g = geometry();
    native.lastScrollEvent = { at: eventAt, progress: verticalProgress(g) };
    const now = pageClock();
    if (now < suppressUntil || (!moving && now > inputUntil)) return;
    moving = true;
    scheduleSettle();
    const delta = g.top - lastY;
    lastY = g.top;
    // Sent at the event itself: an animation frame can stay suspended in a window not on screen.
    sendScroll(false, delta);
  }, { passive: true });
  addEventListener("resize", () => {
    restore();
    reflow();
  });

  let observedRoot = null;
  let observedBody = null;
  const resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(() => reflow()) : null;
  const observeLayout = () => {
    if (resizeObserver) {
      const root = document.documentElement;
      if (root !== observedRoot) {
        if (root) resizeObserver.observe(root);
        observedRoot = root;
      }
      const body = document.body;
      if (body !== observedBody) {
        if (observedBody) resizeObserver.unobserve(observedBody);
        if (body) resizeObserver.observe(body);
        observedBody = body;
      }
    }
    reflow();
  };
  const isProbe = (node) => !!(node && node.__lmProbe);
  // Overflow and replaced content can change scrollHeight without changing the body's box.
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type !== "childList") {
        observeLayout();
        return;
      }
      for (const node of record.addedNodes) {
        if (!isProbe(node)) {
          observeLayout();
          return;
        }
      }
      for (const node of record.removedNodes) {
        if (!isProbe(node)) {
          observeLayout();
          return;
        }
      }
    }
  }).observe(document, {
    childList: true,
    subtree: true,
    characterData: true,
    attributes: true,
    attributeFilter: ["style", "class", "hidden", "width", "height", "src", "open"],
  });
  addEventListener("DOMContentLoaded", observeLayout);
  for (const type of ["load", "transitionend", "animationend"])
    addEventListener(type, reflow, true);
  if (document.fonts && typeof document.fonts.addEventListener === "function")
    document.fonts.addEventListener("loadingdone", reflow);

  // ---- The probe: what the application needs to draw the device chrome around the page. ----

  const probeHost = () => document.body || document.documentElement;
  const probeNode = (tag, css) => {
    const node = document.createElement(tag);
    node.__lmProbe = true;
    node.style.cssText = css;
    return node;
  };
  const hiddenFixed = "position:fixed;top:0;left:0;visibility:hidden;pointer-events:none;";

  const measureSafeArea = (host) => {
    const node = probeNode("div", hiddenFixed + "width:0;height:0;");
    for (const side of ["top", "right", "bottom", "left"])
      node.style.setProperty("padding-" + side, "var(--lumora-safe-area-inset-" + side + ",env(safe-area-inset-" + side + "))");
    host.appendChild(node);
    try {
      const style = getComputedStyle(node);
      return [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft].map((v) => parseFloat(v) || 0);
    } finally {
      node.remove();
    }
  };
  const measureUnit = (host, unit) => {
    const node = probeNode("div", hiddenFixed + "contain:strict;width:0;");
    node.style.setProperty("height", "calc(100 * var(--lumora-" + unit + ",1" + unit + "))");
    host.appendChild(node);
    try {
      return node.getBoundingClientRect().height;
    } finally {
      node.remove();
    }
  };

  // Colours are decoded from computed-style text: reading pixels back on every probe could stall
  // the engine.
  const channel = (text, scale) => {
    if (text.endsWith("%")) return (Number(text.slice(0, -1)) * scale) / 100;
    return Number(text);
  };
  const decodeColor = (value) => {
    const text = String(value || "").trim().toLowerCase();
    if (text === "transparent") return [0, 0, 0, 0];
    let body = null;
    let srgb = false;
    let match = /^color\(srgb\s([\s\S]*)\)$/.exec(text);
    if (match) {
      body = match[1];
      srgb = true;
    } else if ((match = /^rgba?\(([\s\S]*)\)$/.exec(text))) {
      body = match[1];
    }
    if (body === null) return null;
    const parts = body.trim().split(/[\s,\/]+/);
    const rgb = parts.slice(0, 3).map((part) => (srgb ? channel(part, 1) * 255 : channel(part, 255)));
    if (rgb.length < 3) return null;
    const alpha = parts.length > 3 ? channel(parts[3], 1) : 1;
    const all = rgb.concat([alpha]);
    if (!all.every((v) => Number.isFinite(v))) return null;
    return [
      Math.min(255, Math.max(0, rgb[0])),
      Math.min(255, Math.max(0, rgb[1])),
      Math.min(255, Math.max(0, rgb[2])),
      Math.min(1, Math.max(0, alpha)),
    ];
  };
  const composite = (nodes) => {
    let r = 0, g = 0, b = 0, a = 0;
    const seen = new Set();
    for (const node of nodes) {
      if (!node || seen.has(node)) continue;
      seen.add(node);
      if (a >= 1) break;
      const color = decodeColor(getComputedStyle(node).backgroundColor);
      if (!color) continue;
      const weight = (1 - a) * color[3];
      r += weight * color[0];
      g += weight * color[1];
      b += weight * color[2];
      a += weight;
    }
    const over = (v) => Math.floor(v + (1 - a) * 255 + 0.5);
    return "rgb(" + over(r) + ", " + over(g) + ", " + over(b) + ")";
  };
  const chainAt = (x, y) => {
    const chain = [];
    for (let el = document.elementFromPoint(x, y); el; el = el.parentElement) chain.push(el);
    return chain;
  };
  const colorAt = (x, y) => composite(chainAt(x, y).concat([document.body, document.documentElement]));
  const pinnedAt = (x, y) => {
    for (const el of chainAt(x, y)) {
      if (el === document.documentElement) break;
      const position = getComputedStyle(el).position;
      if (position === "fixed" || position === "sticky") return true;
    }
    return false;
  };
  const themeColor = (host) => {
    for (const meta of document.querySelectorAll('meta[name="theme-color"]')) {
      const media = meta.media;
      if (media && !matchMedia(media).matches) continue;
      const content = meta.content;
      if (!content || !(window.CSS && CSS.supports("color", content))) return "";
      const span = probeNode("span", hiddenFixed);
      span.style.color = content;
      host.appendChild(span);
      try {
        return getComputedStyle(span).color;
      } finally {
        span.remove();
      }
    }
    return "";
  };

  // The cross-origin sheets whose rules the emulation and the colour scheme cannot reach, as far
  // as it matters now: {url, uses, read}, one entry per address.
  const unreadableSheets = () => {
    const merged = new Map();
    for (const state of [window.__lmEmulationState, window.__lmColorSchemeState]) {
      let sheets = [];
      try {
        sheets = state && Array.isArray(state.unreadableSheets) ? state.unreadableSheets : [];
      } catch (_) {
      }
      for (const sheet of sheets) {
        const url = String(sheet.url);
        const entry = merged.get(url) || { url, uses: [], read: true };
        for (const use of sheet.uses) if (!entry.uses.includes(use)) entry.uses.push(use);
        entry.read = entry.read && sheet.read !== false;
        merged.set(url, entry);
      }
    }
    return Array.from(merged.values());
  };

  probe = () => {
    try {
      const host = probeHost();
      if (!host) throw new Error("the document has no root element");
      const root = document.documentElement;
      const safe = measureSafeArea(host);
      const units = {};
      for (const unit of ["svh", "lvh", "dvh", "vh"]) units[unit] = measureUnit(host, unit);
      const state = window.__lmEmulationState;
      const counter = (name) => {
        try {
          return state ? Number(state[name]) || 0 : 0;
        } catch (_) {
          return 0;
        }
      };
      const w = innerWidth;
      const h = innerHeight;
      const edge = colorAt(w / 2, h - 2);
      const topEdge = colorAt(w / 2, 1);
      const columnY = Math.min(60, h / 2);
      const columnEdge = colorAt(w - 2, columnY);
      const viewportMeta = document.querySelector('meta[name="viewport"]');
      const visual = window.visualViewport;
      post({
        type: "probe",
        url: location.href,
        width: w,
        height: h,
        clientWidth: root.clientWidth,
        scrollbarWidth: Math.max(0, w - root.clientWidth),
        clientHeight: root.clientHeight,
        svh: units.svh,
        lvh: units.lvh,
        dvh: units.dvh,
        vh: units.vh,
        safe,
        envUnreadable: counter("unreadable"),
        envUnemulated: counter("unemulated"),
        unreadableSheets: unreadableSheets(),
        dpr: devicePixelRatio,
        dark: matchMedia("(prefers-color-scheme:dark)").matches,
        visual: visual ? visual.height : h,
        progress: verticalProgress(geometry()),
        meta: viewportMeta ? viewportMeta.content : "(missing)",
        edge,
        topEdge,
        fixedTop: pinnedAt(w / 2, 1) ? topEdge : "",
        pageEdge: composite([document.body, document.documentElement]),
        columnEdge,
        fixedSide: pinnedAt(w - 2, columnY) ? columnEdge : "",
        themeColor: themeColor(host),
        visualWidth: visual ? visual.width : w,
        x: scrollX,
        y: scrollY,
        ua: navigator.userAgent,
      });
    } catch (error) {
      post({ type: "error", message: String(error && error.message !== undefined ? error.message : error) });
    }
  };
  registerInternal(probe);

  addEventListener("resize", () => setTimeout(probe, 120));
  addEventListener("scroll", () => {
    clearTimeout(window.__lmProbeTimer);
    window.__lmProbeTimer = setTimeout(probe, 120);
  }, { passive: true });
  try {
    const dark = matchMedia("(prefers-color-scheme:dark)");
    if (typeof dark.addEventListener === "function") dark.addEventListener("change", probe);
    else if (typeof dark.addListener === "function") dark.addListener(probe);
  } catch (_) {
  }
  addEventListener("DOMContentLoaded", probe);
  setTimeout(probe, 500);
  setTimeout(probe, 1500);
})();
