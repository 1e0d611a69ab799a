// The capture-readiness tracker (window.__lmCaptureReady): follows the page's network work, DOM
// and layout changes, loads and paints, so that a capture waits until the page has come to rest.
// The instrumented form also wraps the page's timers, fetch and requests; the passive form leaves
// every page function untouched. The flag below is filled in when the texts are assembled.
(() => {
  "use strict";
  const instrument = INSTRUMENT_WORK;
  const now = () => performance.now();
  const tracker = {
    pending: 0,
    pendingURLs: new Map(),
    pictureRequests: new Set(),
    recentRequests: [],
    timers: new Set(),
    internalTimers: new Set(),
    scriptLoads: new Set(),
    finishedLoads: new WeakSet(),
    lastNetwork: now(),
    loaded: null,
    painted: false,
    lastDOM: now(),
    lastLayout: now(),
    baselineText: null,
    baselineElements: null,
    startedImages: new WeakMap(),
    observeImages: null,
  };
  window.__lmCaptureReady = tracker;
  const markActivity = () => {
    tracker.lastNetwork = now();
  };

  // A deferred lazy image has a current source before the engine requests it, so it only counts
  // as loading once it has come near the viewport. Bounding boxes only: nothing is requested.
  tracker.observeImages = () => {
    const height = innerHeight;
    const width = innerWidth;
    for (const image of Array.from(document.images)) {
      if (String(image.getAttribute("loading") || "").toLowerCase() !== "lazy" || image.complete) continue;
      const box = image.getBoundingClientRect();
      if (box.bottom > -height / 2 && box.top < height * 1.5 && box.right > 0 && box.left < width)
        tracker.startedImages.set(image, image.currentSrc || image.getAttribute("src") || "");
    }
  };
  addEventListener("scroll", () => tracker.observeImages(), { passive: true });
  addEventListener("resize", () => tracker.observeImages(), { passive: true });

  addEventListener("load", () => {
    if (tracker.loaded === null) tracker.loaded = now();
    markActivity();
  }, { once: true });
  const finished = (event) => {
    const target = event.target;
    if (target && typeof target === "object" && target.nodeType === 1) {
      tracker.finishedLoads.add(target);
      tracker.scriptLoads.delete(target);
    }
    markActivity();
  };
  document.addEventListener("load", finished, true);
  document.addEventListener("error", finished, true);

  if (instrument) {
    const absolute = (input) => {
      try {
        const raw = input && typeof input === "object" && typeof input.url === "string" ? input.url : String(input);
        return new URL(raw, location.href).href;
      } catch (_) {
        return "";
      }
    };
    const begin = (url) => {
      tracker.pending++;
      if (url) tracker.pendingURLs.set(url, (tracker.pendingURLs.get(url) || 0) + 1);
      markActivity();
    };
    const end = (url) => {
      tracker.pending--;
      if (url) {
        const left = (tracker.pendingURLs.has(url) ? tracker.pendingURLs.get(url) : 1) - 1;
        if (left > 0) tracker.pendingURLs.set(url, left);
        else tracker.pendingURLs.delete(url);
      }
      markActivity();
    };

    const pageSetTimeout = window.setTimeout;
    const pageClearTimeout = window.clearTimeout;
    const pageClearInterval = window.clearInterval;
    window.setTimeout = function setTimeout(callback, ...rest) {
      if (typeof callback !== "function" || tracker.internalTimers.has(callback)) return pageSetTimeout.call(window, callback, ...rest);
      let id;
      const wrapper = function (...args) {
        tracker.timers.delete(id);
        return callback.apply(this, args);
      };
      id = pageSetTimeout.call(window, wrapper, ...rest);
      tracker.timers.add(id);
      return id;
    };
    window.clearTimeout = function clearTimeout(id) {
      tracker.timers.delete(id);
      return pageClearTimeout.call(window, id);
    };
    window.clearInterval = function clearInterval(id) {
      tracker.timers.delete(id);
      return pageClearInterval.call(window, id);
    };

    // A fetch resolves at the headers while the body can still be in flight: every body read is
    // one more operation for the same address.
    const readers = ["text", "json", "blob", "arrayBuffer", "formData", "bytes"];
    const wrapBody = (response, url) => {
      for (const name of readers) {
        const reader = response[name];
        if (typeof reader !== "function") continue;
        try {
          Object.defineProperty(response, name, {
            configurable: true,
            writable: true,
            value: function (...args) {
              begin(url);
              let result;
              try {
                result = reader.apply(this, args);
              } catch (error) {
                end(url);
                throw error;
              }
              return Promise.resolve(result).then((value) => {
                end(url);
                return value;
              }, (error) => {
                end(url);
                throw error;
              });
            },
          });
        } catch (_) {
        }
      }
    };
    const pageFetch = window.fetch;
    if (typeof pageFetch === "function") {
      window.fetch = function fetch(input, init) {
        const url = absolute(input);
        begin(url);
        let promise;
        try {
          promise = pageFetch.call(window, input, init);
        } catch (error) {
          end(url);
          throw error;
        }
        return Promise.resolve(promise).then((response) => {
          end(url);
          if (response && typeof response === "object") wrapBody(response, url);
          return response;
        }, (error) => {
          end(url);
          throw error;
        });
      };
    }

    const Request = window.XMLHttpRequest;
    if (typeof Request === "function") {
      const addresses = new WeakMap();
      const open = Request.prototype.open;
      const send = Request.prototype.send;
      Request.prototype.open = function (method, url, ...rest) {
        addresses.set(this, absolute(url));
        return open.call(this, method, url, ...rest);
      };
      Request.prototype.send = function (...args) {
        const url = addresses.get(this) || "";
        let ended = false;
        const finish = () => {
          if (ended) return;
          ended = true;
          end(url);
        };
        begin(url);
        this.addEventListener("loadend", finish, { once: true });
        try {
          return send.apply(this, args);
        } catch (error) {
          this.removeEventListener("loadend", finish);
          finish();
          throw error;
        }
      };
    }
  }

  try {
    new PerformanceObserver((list) => {
      markActivity();
      for (const entry of list.getEntries()) {
        if (entry.initiatorType !== "fetch" && entry.initiatorType !== "xmlhttprequest") continue;
        tracker.recentRequests.push({ url: entry.name, at: entry.responseEnd });
        if (Math.abs(entry.responseEnd - tracker.lastDOM) < 200) tracker.pictureRequests.add(entry.name);
      }
      const t = now();
      tracker.recentRequests = tracker.recentRequests.filter((request) => t - request.at < 200);
    }).observe({ type: "resource", buffered: true });
  } catch (_) {
  }
  try {
    if (PerformanceObserver.supportedEntryTypes && PerformanceObserver.supportedEntryTypes.includes("layout-shift")) {
      new PerformanceObserver(() => {
        tracker.lastLayout = now();
      }).observe({ type: "layout-shift", buffered: true });
    }
  } catch (_) {
  }

  // The baseline is taken now, so synchronous, theme-specific setup done by the page before it
  // does not count as gained content.
  document.addEventListener("DOMContentLoaded", () => {
    tracker.observeImages();
    const texts = new WeakMap();
    const root = document.body || document.documentElement;
    if (root) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.set(node, node.data);
    }
    tracker.baselineText = texts;
    const elements = new WeakSet();
    for (const element of Array.from(document.getElementsByTagName("*"))) elements.add(element);
    tracker.baselineElements = elements;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      tracker.painted = true;
    }));
    if (typeof ResizeObserver === "function" && document.documentElement) {
      new ResizeObserver(() => {
        tracker.lastLayout = now();
      }).observe(document.documentElement);
    }
  }, { once: true });

  // Invisible measuring nodes of the other page scripts (hidden by inline style) do not count.
  const shown = (node) => node.nodeType === 1 && !(node.style && node.style.visibility === "hidden");
  const noteScripts = (element) => {
    if (element.localName === "script" && element.src && !tracker.finishedLoads.has(element)) tracker.scriptLoads.add(element);
    if (typeof element.querySelectorAll !== "function") return;
    for (const script of Array.from(element.querySelectorAll("script[src]")))
      if (!tracker.finishedLoads.has(script)) tracker.scriptLoads.add(script);
  };
  new MutationObserver((records) => {
    let visible = false;
    for (const record of records) {
      const added = Array.from(record.addedNodes);
      if (record.type === "attributes" && (record.attributeName === "src" || record.attributeName === "href")) {
        tracker.finishedLoads.delete(record.target);
        added.push(record.target);
      }
      for (const node of added) if (node.nodeType === 1) noteScripts(node);
      if (visible) continue;
      if (record.type === "characterData") {
        visible = true;
      } else if (record.type === "attributes") {
        visible = record.target.isConnected;
      } else {
        const removing = record.removedNodes.length > 0;
        for (const node of record.addedNodes)
          if (node.nodeType === 3 || (shown(node) && (node.isConnected || removing))) visible = true;
        for (const node of record.removedNodes) if (node.nodeType === 3 || shown(node)) visible = true;
      }
    }
    if (!visible) return;
    const t = now();
    tracker.lastDOM = t;
    // A request that completed around a visible change most likely fed what just appeared.
    for (const request of tracker.recentRequests) if (Math.abs(request.at - t) < 200) tracker.pictureRequests.add(request.url);
  }).observe(document, { childList: true, subtree: true, characterData: true, attributes: true });
})();
