// LumoraCollector: gathers facts about the page it runs in, for the QC checks and the quirk lens.
// `LumoraCollector.collect()` returns synchronously a plain object that JSON.stringify can write:
//   url, title, viewportMeta
//   metrics        inner and outer size, device-pixel ratio, document scroll size, visual viewport,
//                  and the pixel heights of 100vh, 100svh, 100lvh and 100dvh
//   edgeColors     {top, bottom, side}: the computed background colours at the page's edges
//   themeColors    [{content, media, matches}] from <meta name="theme-color">
//   images         [{selector, src, alt, complete, broken, naturalWidth, naturalHeight, width, height}]
//   overflow       {documentWidth, viewportWidth, elements: [{selector, left, right, width}]}
//   viewportUnits  [{selector, property, value, amount, height, source}]: elements whose height
//                  is set in vh; amount is the largest vh number (null when it is not known)
//   fields         [{selector, fontSize}]: text fields and pickers with their text size in px
//   fixedBottom    [{selector, paddingBottom}]: fixed elements that reach the viewport's bottom
//   videos         [{selector, autoplay, playsinline}]
//   fixedBackgrounds [{selector}]: elements with a background attached to the viewport
// Works as a classic script (the global LumoraCollector), inside a function body, and in Node
// (module.exports), where only its syntax matters. Reads the page; changes nothing that stays.
var LumoraCollector = (function () {
  "use strict";

  var maxImages = 200;
  var maxOverflowing = 20;
  var maxViewportUnits = 40;
  var maxRules = 5000;
  var maxElements = 5000;

  function safe(fn, fallback) {
    try {
      return fn();
    } catch (error) {
      return fallback;
    }
  }

  function round(value) {
    return typeof value === "number" && isFinite(value) ? Math.round(value * 100) / 100 : null;
  }

  function escapeIdent(text) {
    if (typeof CSS !== "undefined" && CSS.escape) return CSS.escape(text);
    return String(text).replace(/[^\w-]/g, function (c) { return "\\" + c; });
  }

  // A short CSS path: up to four steps, stopping at an element with an id.
  function selectorOf(element) {
    var steps = [];
    for (var node = element; node && node.nodeType === 1 && steps.length < 4; node = node.parentElement) {
      var step = node.localName;
      if (node.id) {
        steps.unshift(step + "#" + escapeIdent(node.id));
        break;
      }
      var classes = typeof node.className === "string" ? node.className.trim().split(/\s+/).filter(Boolean).slice(0, 2) : [];
      for (var i = 0; i < classes.length; i++) step += "." + escapeIdent(classes[i]);
      if (node === document.body || node === document.documentElement) {
        steps.unshift(step);
        break;
      }
      steps.unshift(step);
    }
    return steps.join(" > ");
  }

  function unitHeight(unit) {
    var probe = document.createElement("div");
    probe.style.cssText = "position:absolute;left:0;top:0;width:1px;visibility:hidden;pointer-events:none";
    probe.style.height = "100" + unit;
    if (!probe.style.height) return null;
    (document.body || document.documentElement).appendChild(probe);
    var height = probe.getBoundingClientRect().height;
    probe.remove();
    return round(height);
  }

  function metrics() {
    var root = document.documentElement;
    var visual = window.visualViewport;
    return {
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      outerWidth: window.outerWidth,
      outerHeight: window.outerHeight,
      devicePixelRatio: window.devicePixelRatio,
      clientWidth: root.clientWidth,
      clientHeight: root.clientHeight,
      scrollWidth: root.scrollWidth,
      scrollHeight: root.scrollHeight,
      scrollX: window.scrollX,
      scrollY: window.scrollY,
      visualViewport: visual ? { width: round(visual.width), height: round(visual.height), scale: visual.scale, offsetTop: round(visual.offsetTop) } : null,
      vh: safe(function () { return unitHeight("vh"); }, null),
      svh: safe(function () { return unitHeight("svh"); }, null),
      lvh: safe(function () { return unitHeight("lvh"); }, null),
      dvh: safe(function () { return unitHeight("dvh"); }, null)
    };
  }

  function transparent(colour) {
    return !colour || colour === "transparent" || /^rgba\(.*,\s*0\)$/.test(colour) || /\/\s*0\)$/.test(colour);
  }

  function backgroundAt(x, y) {
    var element = document.elementFromPoint(x, y);
    for (; element; element = element.parentElement) {
      var colour = getComputedStyle(element).backgroundColor;
      if (!transparent(colour)) return colour;
    }
    var rootColour = getComputedStyle(document.documentElement).backgroundColor;
    if (!transparent(rootColour)) return rootColour;
    var body = document.body && getComputedStyle(document.body).backgroundColor;
    return body && !transparent(body) ? body : "rgb(255, 255, 255)";
  }

  function edgeColors() {
    var w = window.innerWidth;
    var h = window.innerHeight;
    return {
      top: backgroundAt(w / 2, 1),
      bottom: backgroundAt(w / 2, Math.max(0, h - 2)),
      side: backgroundAt(1, h / 2)
    };
  }

  function themeColors() {
    var metas = document.querySelectorAll('meta[name="theme-color" i]');
    var out = [];
    for (var i = 0; i < metas.length; i++) {
      var media = metas[i].getAttribute("media");
      out.push({
        content: metas[i].getAttribute("content") || "",
        media: media,
        matches: media ? safe(function () { return window.matchMedia(media).matches; }, false) : true
      });
    }
    return out;
  }

  function images() {
    var list = document.images;
    var out = [];
    for (var i = 0; i < list.length && out.length < maxImages; i++) {
      var image = list[i];
      var rect = image.getBoundingClientRect();
      var src = image.currentSrc || image.src || "";
      out.push({
        selector: selectorOf(image),
        src: src,
        alt: image.getAttribute("alt"),
        complete: image.complete,
        broken: image.complete && image.naturalWidth === 0 && src !== "",
        naturalWidth: image.naturalWidth,
        naturalHeight: image.naturalHeight,
        width: round(rect.width),
        height: round(rect.height)
      });
    }
    return out;
  }

  function clipsHorizontally(element) {
    for (var node = element.parentElement; node && node !== document.body && node !== document.documentElement; node = node.parentElement) {
      var overflow = getComputedStyle(node).overflowX;
      if (overflow !== "visible") return true;
    }
    return false;
  }

  function overflow() {
    var root = document.documentElement;
    var viewportWidth = root.clientWidth;
    var result = { documentWidth: root.scrollWidth, viewportWidth: viewportWidth, elements: [] };
    if (root.scrollWidth <= viewportWidth + 1) return result;
    var all = document.body ? document.body.getElementsByTagName("*") : [];
    var reported = [];
    for (var i = 0; i < all.length && i < maxElements && result.elements.length < maxOverflowing; i++) {
      var element = all[i];
      var rect = element.getBoundingClientRect();
      if (rect.width <= 0 || rect.height <= 0) continue;
      if (rect.right <= viewportWidth + 1 && rect.left >= -1) continue;
      var inside = false;
      for (var j = 0; j < reported.length; j++) {
        if (reported[j].contains(element)) {
          inside = true;
          break;
        }
      }
      if (inside || clipsHorizontally(element)) continue;
      var position = getComputedStyle(element).position;
      if (position === "fixed") continue;
      reported.push(element);
      result.elements.push({ selector: selectorOf(element), left: round(rect.left), right: round(rect.right), width: round(rect.width) });
    }
    return result;
  }

  // The vh amount of a height value: "100vh", "calc(100vh - 2rem)", or the form the pane's
  // viewport emulation rewrites it to, "calc(100 * var(--lumora-vh,1vh))".
  var plainVh = /(^|[^\w.-])(\d+\.?\d*|\.\d+)vh\b/gi;
  var emulatedVh = /calc\(\s*(\d+\.?\d*|\.\d+)\s*\*\s*var\(\s*--lumora-vh\b/gi;
  var heightProperties = ["height", "min-height", "block-size", "min-block-size"];

  function vhAmount(value) {
    var amount = null;
    var match;
    var text = String(value);
    emulatedVh.lastIndex = 0;
    while ((match = emulatedVh.exec(text))) amount = Math.max(amount || 0, parseFloat(match[1]));
    var plain = text.replace(emulatedVh, "");
    plainVh.lastIndex = 0;
    while ((match = plainVh.exec(plain))) amount = Math.max(amount || 0, parseFloat(match[2]));
    return amount;
  }

  function viewportUnits() {
    var found = [];
    var seen = Object.create(null);
    var visited = 0;
    function add(selector, property, value, amount, source) {
      if (found.length >= maxViewportUnits || seen[selector + "|" + property]) return;
      var element = safe(function () { return document.querySelector(selector); }, null);
      if (!element) return;
      seen[selector + "|" + property] = true;
      found.push({
        selector: selector,
        property: property,
        value: value,
        amount: amount,
        height: round(element.getBoundingClientRect().height),
        source: source
      });
    }
    function walk(rules) {
      for (var i = 0; i < rules.length && visited < maxRules; i++) {
        var rule = rules[i];
        visited++;
        if (rule.style && typeof rule.selectorText === "string") {
          for (var p = 0; p < heightProperties.length; p++) {
            var value = rule.style.getPropertyValue(heightProperties[p]);
            var amount = value ? vhAmount(value) : null;
            if (amount !== null) add(rule.selectorText, heightProperties[p], value.trim(), amount, "stylesheet");
          }
        }
        var children = safe(function () { return rule.cssRules; }, null);
        if (children && children.length) walk(children);
      }
    }
    var sheets = document.styleSheets;
    for (var s = 0; s < sheets.length; s++) {
      var rules = safe(function () { return sheets[s].cssRules; }, null);
      if (rules) walk(rules);
    }
    var styled = document.querySelectorAll("[style]");
    for (var e = 0; e < styled.length && e < maxElements; e++) {
      for (var q = 0; q < heightProperties.length; q++) {
        var inline = styled[e].style.getPropertyValue(heightProperties[q]);
        var inlineAmount = inline ? vhAmount(inline) : null;
        if (inlineAmount !== null) add(selectorOf(styled[e]), heightProperties[q], inline.trim(), inlineAmount, "inline");
      }
    }
    // Rules the pane's emulation rewrote in a form not read above.
    var emulated = safe(function () { return window.__lmVhSelectors; }, null);
    if (Array.isArray(emulated)) {
      for (var k = 0; k < emulated.length; k++) {
        var known = found.some(function (entry) { return entry.selector === emulated[k]; });
        if (typeof emulated[k] === "string" && !known) add(emulated[k], "height", "", null, "emulation");
      }
    }
    return found;
  }

  var maxListed = 40;

  function elements() {
    var all = document.body ? document.body.getElementsByTagName("*") : [];
    var out = [];
    for (var i = 0; i < all.length && i < maxElements; i++) out.push(all[i]);
    return out;
  }

  function fields() {
    var list = document.querySelectorAll("input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([type=button]):not([type=submit]), textarea, select");
    var out = [];
    for (var i = 0; i < list.length && out.length < maxListed; i++) {
      out.push({ selector: selectorOf(list[i]), fontSize: round(parseFloat(getComputedStyle(list[i]).fontSize)) });
    }
    return out;
  }

  function fixedBottom() {
    var out = [];
    var bottom = window.innerHeight;
    elements().forEach(function (element) {
      if (out.length >= maxListed) return;
      var style = getComputedStyle(element);
      if (style.position !== "fixed") return;
      var rect = element.getBoundingClientRect();
      if (rect.width <= 0 || rect.height <= 0 || rect.bottom < bottom - 1) return;
      out.push({ selector: selectorOf(element), paddingBottom: round(parseFloat(style.paddingBottom)) });
    });
    return out;
  }

  function videos() {
    var list = document.querySelectorAll("video");
    var out = [];
    for (var i = 0; i < list.length && out.length < maxListed; i++) {
      out.push({ selector: selectorOf(list[i]), autoplay: list[i].hasAttribute("autoplay"), playsinline: list[i].hasAttribute("playsinline") });
    }
    return out;
  }

  function fixedBackgrounds() {
    var out = [];
    elements().forEach(function (element) {
      if (out.length >= maxListed) return;
      if (/\bfixed\b/.test(getComputedStyle(element).backgroundAttachment)) out.push({ selector: selectorOf(element) });
    });
    return out;
  }

  function collect() {
    var meta = document.querySelector('meta[name="viewport" i]');
    return {
      url: location.href,
      title: document.title,
      viewportMeta: meta ? meta.getAttribute("content") : null,
      metrics: safe(metrics, null),
      edgeColors: safe(edgeColors, {}),
      themeColors: safe(themeColors, []),
      images: safe(images, []),
      overflow: safe(overflow, null),
      viewportUnits: safe(viewportUnits, []),
      fields: safe(fields, []),
      fixedBottom: safe(fixedBottom, []),
      videos: safe(videos, []),
      fixedBackgrounds: safe(fixedBackgrounds, [])
    };
  }

  return { collect: collect };
})();

if (typeof module === "object" && module && module.exports) module.exports = LumoraCollector;
