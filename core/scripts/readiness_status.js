// The readiness report of a page: whether it has settled, whether it is still changing, what is
// still loading, and its content report, computed inline. Evaluated for its value.
(() => {
  const content = CONTENT;
  const tracker = window.__lmCaptureReady;
  const now = performance.now();
  let elapsed = 0;
  if (tracker && tracker.loaded !== null && tracker.loaded !== undefined) {
    elapsed = now - tracker.loaded;
  } else {
    const navigation = performance.getEntriesByType ? performance.getEntriesByType("navigation")[0] : null;
    if (navigation) elapsed = navigation.loadEventEnd > 0 ? now - navigation.loadEventEnd : 0;
  }
  const fonts = document.fonts ? document.fonts.status : "loaded";
  const complete = document.readyState === "complete";
  const animations = typeof document.getAnimations === "function" ? document.getAnimations() : [];
  // Infinite animations never hold a capture back.
  const finiteRunning = animations.some((animation) => {
    if (animation.playState === "finished" || animation.playState === "idle") return false;
    try {
      return !!animation.effect && Number.isFinite(animation.effect.getComputedTiming().endTime);
    } catch (_) {
      return false;
    }
  });
  const settled = !!tracker && tracker.loaded !== null && tracker.pending === 0 &&
    now - tracker.lastNetwork >= 500 && now - tracker.lastDOM >= 400 && now - tracker.lastLayout >= 400 &&
    fonts === "loaded" && complete && content.height > 0 && !finiteRunning;
  const changing = !!tracker && (!complete || now - tracker.lastDOM < 400 || now - tracker.lastLayout < 400 ||
    fonts === "loading" || animations.some((animation) => animation.playState === "running"));
  if (tracker && typeof tracker.observeImages === "function") tracker.observeImages();

  let loadingResources = 0;
  for (const image of Array.from(document.images)) {
    if (image.complete) continue;
    const lazy = String(image.getAttribute("loading") || "").toLowerCase() === "lazy";
    if (!lazy) {
      loadingResources++;
    } else if (tracker && tracker.startedImages.has(image) &&
        tracker.startedImages.get(image) === (image.currentSrc || image.getAttribute("src") || "")) {
      loadingResources++;
    }
  }
  for (const link of Array.from(document.querySelectorAll('link[rel~="stylesheet"][href]'))) {
    if (link.disabled || link.sheet || (tracker && tracker.finishedLoads.has(link))) continue;
    const media = link.getAttribute("media");
    if (!media || matchMedia(media).matches) loadingResources++;
  }
  if (tracker) for (const script of tracker.scriptLoads) if (script.isConnected) loadingResources++;
  if (!complete) loadingResources++;
  if (fonts === "loading") loadingResources++;

  return Object.assign({
    settled,
    changing,
    elapsed,
    loadingResources,
    pendingURLs: tracker ? Array.from(tracker.pendingURLs.keys()) : [],
    pendingNetwork: tracker ? tracker.pending : 0,
    pendingTimers: tracker ? tracker.timers.size : 0,
  }, content);
})()
