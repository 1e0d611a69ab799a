// Undoes a scroll take-over that a capture or the live underlay left in the page: when the
// take-over still owns the scroll position, the user's own position comes back; when the user
// has scrolled since, that position stays. Every element whose overflow anchoring the take-over
// switched off gets its own value back. Evaluates to whether the take-over still owned the page.
(() => {
  "use strict";
  const record = window.__lumoraChromeCapture;
  if (!record) return false;
  // Half a point away still counts as where the take-over left it, as its own steps allow.
  const near = (a, b) => Math.abs(Number(a) - Number(b)) <= 0.5;
  const owned = near(window.scrollX, record.expectedX) && near(window.scrollY, record.expectedY);
  try {
    delete window.__lumoraChromeCapture;
  } catch (_) {
    window.__lumoraChromeCapture = undefined;
  }
  if (owned) {
    const x = Number(record.x) || 0;
    const y = Number(record.y) || 0;
    window.scrollTo({ left: x, top: y, behavior: "instant" });
  }
  const anchors = Array.isArray(record.anchors) ? record.anchors : [];
  // The strip capture records each anchor as [element, value, priority, hadStyle].
  for (const saved of anchors) {
    const entry = Array.isArray(saved)
      ? { element: saved[0], value: saved[1], priority: saved[2], hadStyle: saved[3] }
      : saved;
    const element = entry && entry.element;
    if (!element || !element.style) continue;
    try {
      if (entry.value) element.style.setProperty("overflow-anchor", entry.value, entry.priority || "");
      else element.style.removeProperty("overflow-anchor");
      if (!entry.hadStyle && element.getAttribute("style") === "") element.removeAttribute("style");
    } catch (_) {
    }
  }
  return owned;
})();
