// LumoraLens: turns what LumoraCollector gathered, together with the pane's resolved geometry,
// into quirk rule results. `LumoraLens.quirkRules(context)` takes
//   context.resolved   the pane's resolved document (its "viewport" small and large heights)
//   context.target     {browser, browser_version, browser_version_label, os, device, navigationMode}
//   context.collected  the output of LumoraCollector.collect()
// and returns [{id, status, finding, items: [{label, detail}], selectors: [CSS selector]}], where
// status is "warn" or "fail" for a finding, "pass" when the rule found nothing and "skip" when it
// had nothing to look at. It reads only its argument (no page access), so it runs in a page and
// in Node alike.
var LumoraLens = (function () {
  "use strict";

  function object(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
  }

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  function height(viewport, name) {
    var h = object(object(viewport)[name]).h;
    return typeof h === "number" && isFinite(h) ? h : null;
  }

  // Content sized with 100vh is as tall as the large viewport (toolbar collapsed), so while the
  // toolbar is expanded its bottom sits under it.
  function viewportHeightUnderToolbar(context) {
    var rule = { id: "100vh-under-toolbar", status: "pass", finding: "", items: [], selectors: [] };
    var collected = context.collected;
    if (!collected || typeof collected !== "object") {
      rule.status = "skip";
      rule.finding = "No page data was collected.";
      return rule;
    }
    var viewport = object(object(context.resolved).viewport);
    var small = height(viewport, "small");
    var large = height(viewport, "large");
    if (small === null || large === null || !(large - small > 0)) {
      rule.finding = "The browser toolbar does not cover page content on this device.";
      return rule;
    }
    var flagged = list(collected.viewportUnits).filter(function (entry) {
      entry = object(entry);
      return typeof entry.selector === "string" && entry.selector !== "" &&
        (entry.amount === null || entry.amount === undefined || entry.amount >= 100);
    });
    if (!flagged.length) {
      rule.finding = "No element is sized with 100vh.";
      return rule;
    }
    var hidden = Math.trunc(large - small);
    var hero = flagged.some(function (entry) { return entry.selector.indexOf("hero") >= 0; });
    rule.status = "warn";
    rule.finding = "With the browser toolbar expanded, this 100vh " + (hero ? "hero" : "element") + " is " + hidden +
      " px taller than the visible area, so its bottom " + hidden + " px sit under the toolbar when the page loads. Use 100svh or 100dvh.";
    flagged.forEach(function (entry) {
      rule.selectors.push(entry.selector);
      rule.items.push({
        label: entry.selector,
        detail: entry.value ? entry.property + ": " + entry.value : "height set in vh"
      });
    });
    return rule;
  }

  // A rule over one list of collected entries: "warn" with every flagged entry, "pass" when
  // none is flagged or the rule does not concern the pane's browser, "skip" without page data.
  function listRule(context, id, options) {
    var rule = { id: id, status: "pass", finding: "", items: [], selectors: [] };
    var collected = context.collected;
    if (!collected || typeof collected !== "object") {
      rule.status = "skip";
      rule.finding = "No page data was collected.";
      return rule;
    }
    if (options.applies && !options.applies(context)) {
      rule.finding = options.notApplicable;
      return rule;
    }
    var flagged = options.entries(collected).filter(function (entry) {
      entry = object(entry);
      return typeof entry.selector === "string" && entry.selector !== "" && options.flags(entry);
    });
    if (!flagged.length) {
      rule.finding = options.clear;
      return rule;
    }
    rule.status = "warn";
    rule.finding = options.finding;
    flagged.forEach(function (entry) {
      rule.selectors.push(entry.selector);
      rule.items.push({ label: entry.selector, detail: options.detail(entry) });
    });
    return rule;
  }

  function onIOS(context) {
    var target = object(context.target);
    return target.os === "ios" || /-ios$/.test(String(target.browser || ""));
  }

  function toolbarHides(context) {
    var viewport = object(object(context.resolved).viewport);
    var small = height(viewport, "small");
    var large = height(viewport, "large");
    return small !== null && large !== null && large - small > 0;
  }

  function fieldZoom(context) {
    return listRule(context, "input-focus-zoom", {
      applies: onIOS,
      notApplicable: "Only Safari on iOS zooms into small form fields.",
      entries: function (collected) { return list(collected.fields); },
      flags: function (entry) { return typeof entry.fontSize === "number" && entry.fontSize < 16; },
      clear: "Every form field has text of at least 16 px.",
      finding: "Safari on iOS zooms the page in when a form field with text smaller than 16 px gets the focus. Give form fields a font size of at least 16 px.",
      detail: function (entry) { return "font-size: " + entry.fontSize + "px"; }
    });
  }

  function zoomDisabled(context) {
    var meta = object(context.collected).viewportMeta;
    return listRule(context, "viewport-zoom-disabled", {
      entries: function () { return typeof meta === "string" ? [{ selector: 'meta[name="viewport"]', content: meta }] : []; },
      flags: function (entry) {
        return /user-scalable\s*=\s*(no|0)\b/i.test(entry.content) || /maximum-scale\s*=\s*1(\.0*)?\s*(,|;|$)/i.test(entry.content);
      },
      clear: "The viewport lets people zoom.",
      finding: "The viewport forbids zooming. Safari on iOS ignores this and zooms anyway, while other mobile browsers keep people from enlarging the page. Remove user-scalable=no and maximum-scale.",
      detail: function (entry) { return entry.content; }
    });
  }

  function fixedBottomBar(context) {
    return listRule(context, "fixed-bottom-under-toolbar", {
      applies: toolbarHides,
      notApplicable: "The browser toolbar does not cover page content on this device.",
      entries: function (collected) { return list(collected.fixedBottom); },
      flags: function (entry) { return !(typeof entry.paddingBottom === "number" && entry.paddingBottom > 0); },
      clear: "No fixed element sits at the bottom edge without padding.",
      finding: "This fixed bar sits at the bottom edge with no bottom padding: the browser toolbar and the home indicator cover it while the toolbar is expanded. Pad it with env(safe-area-inset-bottom).",
      detail: function (entry) { return "padding-bottom: " + (entry.paddingBottom || 0) + "px"; }
    });
  }

  function autoplayFullScreen(context) {
    return listRule(context, "autoplay-without-playsinline", {
      applies: onIOS,
      notApplicable: "Only Safari on iOS plays inline videos full screen.",
      entries: function (collected) { return list(collected.videos); },
      flags: function (entry) { return entry.autoplay === true && entry.playsinline !== true; },
      clear: "Every autoplaying video plays inline.",
      finding: "This autoplaying video has no playsinline attribute: Safari on iOS does not play it inside the page. Add playsinline (and muted).",
      detail: function () { return "autoplay without playsinline"; }
    });
  }

  function fixedBackground(context) {
    return listRule(context, "background-attachment-fixed", {
      applies: onIOS,
      notApplicable: "Only Safari on iOS ignores fixed backgrounds.",
      entries: function (collected) { return list(collected.fixedBackgrounds); },
      flags: function () { return true; },
      clear: "No background is attached to the viewport.",
      finding: "Safari on iOS ignores background-attachment: fixed, so this background scrolls with the page.",
      detail: function () { return "background-attachment: fixed"; }
    });
  }

  function quirkRules(context) {
    context = object(context);
    return [viewportHeightUnderToolbar(context), fieldZoom(context), zoomDisabled(context), fixedBottomBar(context),
      autoplayFullScreen(context), fixedBackground(context)];
  }

  return { quirkRules: quirkRules };
})();

if (typeof module === "object" && module && module.exports) module.exports = LumoraLens;
