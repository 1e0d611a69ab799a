// Frames the first element that matches a selector with an amber box and a caption for two
// seconds, after scrolling it into view; the pane takes input ownership first. Called as this
// function with the selector and the caption. A selector that matches nothing, or one the page
// cannot parse, leaves the page as it was. The caption is text, never markup.
((selector, caption) => {
  "use strict";
  let element = null;
  try {
    element = document.querySelector(selector);
  } catch (_) {
    return false;
  }
  if (!element) return false;
  try {
    window.__lmNative?.claim();
  } catch (_) {
  }
  element.scrollIntoView({ block: "center", inline: "nearest", behavior: "instant" });
  document.getElementById("__lumora-highlight")?.remove();
  clearTimeout(window.__lmHighlightTimer);

  const box = document.createElement("div");
  box.id = "__lumora-highlight";
  box.setAttribute("role", "img");
  box.setAttribute("aria-label", "Lumora highlighted element. " + caption);
  box.style.cssText = "position:fixed;border:3px solid #F59E0B;border-radius:4px;box-sizing:border-box;" +
    "pointer-events:none;z-index:2147483647;margin:0;padding:0;background:transparent";
  const label = document.createElement("span");
  label.textContent = caption;
  label.style.cssText = "position:absolute;left:-3px;bottom:100%;color:#111;background:#F59E0B;" +
    "font:600 12px/16px system-ui,sans-serif;padding:4px 7px;border-radius:4px 4px 0 0;white-space:normal;" +
    "box-sizing:border-box;max-width:" + Math.min(340, 0.9 * innerWidth) + "px";
  box.appendChild(label);
  document.documentElement.appendChild(box);

  // Follows the element while the box is in the document.
  const place = () => {
    if (!box.isConnected) return;
    const r = element.getBoundingClientRect();
    box.style.left = Math.max(0, r.left - 3) + "px";
    box.style.top = Math.max(24, r.top - 3) + "px";
    box.style.width = Math.min(innerWidth, r.width + 6) + "px";
    box.style.height = r.height + 6 + "px";
    requestAnimationFrame(place);
  };
  place();
  window.__lmHighlightTimer = setTimeout(() => box.remove(), 2000);
  return true;
})
