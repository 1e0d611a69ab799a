// The QC tracker of a system-WebKit render (window.__lmQC): what the page's console and network
// did while it loaded, for the render's result. It runs once per document, at document start, in
// the main frame, right after the declaration of window.__lmAnalyticsFilters (the URL filters of
// the analytics blocklist, or an empty list when blocking is off).
//
//   console                   at most 200 {type, text, url}: uncaught exceptions, unhandled
//                             rejections and console.error calls
//   failedRequests            at most 200 failed resource elements, fetches and requests
//   analyticsBlockedRequests  failures of addresses the analytics filters block
//   inFlight, lastNetwork     fetches and requests under way, and the page-clock time of the
//                             last network event (the render's network-idle wait reads both)
//
// Anything that concerns an analytics address is counted, never listed.
(() => {
  "use strict";
  const limit = 200;
  const textLimit = 2000;
  const qc = { console: [], failedRequests: [], analyticsBlockedRequests: 0, inFlight: 0, lastNetwork: performance.now() };
  window.__lmQC = qc;
  const markNetwork = () => {
    qc.lastNetwork = performance.now();
  };

  // ---- Rules ----

  const rules = [];
  for (const filter of Array.isArray(window.__lmAnalyticsFilters) ? window.__lmAnalyticsFilters : []) {
    try {
      rules.push(new RegExp(String(filter), "i"));
    } catch (_) {
    }
  }
  const isBlocked = (url) => {
    if (url === undefined || url === null || url === "" || rules.length === 0) return false;
    let absolute;
    try {
      absolute = new URL(String(url), location.href).href;
    } catch (_) {
      return false;
    }
    return rules.some((rule) => rule.test(absolute));
  };
  const mentionsAnalytics = (text) => {
    if (rules.length === 0) return false;
    const addresses = String(text).match(/https?:\/\/[^\s"'<>]+/gi) || [];
    return addresses.some(isBlocked);
  };

  // ---- Text of page values ----

  // Errors as their own text ("TypeError: …"): their JSON form is an empty object.
  const asText = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return String(value);
    try {
      const json = JSON.stringify(value);
      if (typeof json === "string") return json;
    } catch (_) {
    }
    try {
      return String(value);
    } catch (_) {
      return "";
    }
  };

  // ---- Console ----

  // Failures of blocked fetches, marked so that the rejections and logs they cause are not listed.
  const blockedFailures = new WeakSet();
  const isBlockedFailure = (value) => value !== null && typeof value === "object" && blockedFailures.has(value);
  const addConsole = (type, text, url) => {
    if (qc.console.length >= limit) return;
    const where = url ? String(url) : location.href;
    const entry = { type, text: String(text).slice(0, textLimit), url: where };
    if (isBlocked(entry.url) || mentionsAnalytics(entry.text)) return;
    qc.console.push(entry);
  };
  addEventListener("error", (event) => {
    // Resource elements' errors do not bubble; this is the window's own uncaught exception.
    if (event.target !== window) return;
    addConsole("exception", event.message, event.filename);
  });
  addEventListener("unhandledrejection", (event) => {
    if (isBlockedFailure(event.reason)) return;
    addConsole("exception", asText(event.reason));
  });
  const pageConsoleError = console.error;
  console.error = function error(...args) {
    if (!args.some(isBlockedFailure)) addConsole("error", args.map(asText).join(" "));
    return pageConsoleError.apply(this, args);
  };

  // ---- Failed requests ----

  const addFailure = (record) => {
    if (qc.failedRequests.length >= limit) return;
    qc.failedRequests.push(record);
  };
  // "status" when there is one, else "errorText".
  const failure = (url, resourceType, status, errorText) => {
    const record = { url: String(url || ""), resourceType, mainDocument: false };
    if (status) record.status = status;
    else record.errorText = errorText;
    return record;
  };

  document.addEventListener("error", (event) => {
    const element = event.target;
    if (!element || element === window || element.nodeType !== 1) return;
    markNetwork();
    if (qc.failedRequests.length >= limit) return;
    const url = element.src || element.href || "";
    if (isBlocked(url)) {
      qc.analyticsBlockedRequests++;
      return;
    }
    const name = element.nodeName;
    addFailure(failure(url, name === "IMG" ? "image" : name === "SCRIPT" ? "script" : "other", 0, "Resource failed to load"));
  }, true);

  const absolute = (input) => {
    try {
      const raw = input && typeof input === "object" && typeof input.url === "string" ? input.url : String(input);
      return new URL(raw, location.href).href;
    } catch (_) {
      return String(input);
    }
  };

  const pageFetch = window.fetch;
  if (typeof pageFetch === "function") {
    window.fetch = function fetch(input, init) {
      const url = absolute(input);
      qc.inFlight++;
      markNetwork();
      let settled = false;
      const settle = () => {
        if (settled) return;
        settled = true;
        qc.inFlight--;
        markNetwork();
      };
      let promise;
      try {
        promise = pageFetch.call(window, input, init);
      } catch (error) {
        settle();
        throw error;
      }
      return Promise.resolve(promise).then((response) => {
        settle();
        if (response && !response.ok) {
          const where = response.url || url;
          if (isBlocked(where)) qc.analyticsBlockedRequests++;
          else addFailure(failure(where, "fetch", response.status, "Request failed"));
        }
        return response;
      }, (error) => {
        settle();
        if (isBlocked(url)) {
          if (error !== null && typeof error === "object") blockedFailures.add(error);
          qc.analyticsBlockedRequests++;
        } else {
          addFailure(failure(url, "fetch", 0, asText(error)));
        }
        throw error;
      });
    };
  }

  const Request = window.XMLHttpRequest;
  if (typeof Request === "function") {
    const open = Request.prototype.open;
    const send = Request.prototype.send;
    Request.prototype.open = function (method, url, ...rest) {
      try {
        this.__lmRequestURL = absolute(url);
      } catch (_) {
      }
      return open.call(this, method, url, ...rest);
    };
    Request.prototype.send = function (...args) {
      let ended = false;
      const end = () => {
        if (ended) return false;
        ended = true;
        qc.inFlight--;
        markNetwork();
        return true;
      };
      const loadend = () => {
        if (!end()) return;
        const status = this.status;
        if (status !== 0 && status < 400) return;
        const url = this.responseURL || this.__lmRequestURL || "";
        if (isBlocked(url)) qc.analyticsBlockedRequests++;
        else addFailure(failure(url, "xhr", status, "Request failed"));
      };
      qc.inFlight++;
      markNetwork();
      this.addEventListener("loadend", loadend, { once: true });
      try {
        return send.apply(this, args);
      } catch (error) {
        this.removeEventListener("loadend", loadend);
        end();
        throw error;
      }
    };
  }

  // ---- Other network activity ----

  addEventListener("load", markNetwork);
  try {
    new PerformanceObserver(markNetwork).observe({ type: "resource", buffered: true });
  } catch (_) {
  }
})();
