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

  function quirkRules(context) {
    context = object(context);
    return [viewportHeightUnderToolbar(context)];
  }

  return { quirkRules: quirkRules };
})();

if (typeof module === "object" && module && module.exports) module.exports = LumoraLens;
