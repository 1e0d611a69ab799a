(()=>{let type="portrait-primary",angle=0;const o=screen.orientation;if(!o)return;
  // Makes screen.orientation report the emulated orientation; the text before this line is built
  // with the emulated type and angle. __lmSetOrientation changes them later and passes them on to
  // child frames, level by level.
  try {
    Object.defineProperty(o, "type", { configurable: true, enumerable: true, get: () => type });
    Object.defineProperty(o, "angle", { configurable: true, enumerable: true, get: () => angle });
  } catch (_) {
  }
  window.__lmSetOrientation = (t, a) => {
    const changed = t !== type || a !== angle;
    type = t;
    angle = a;
    for (let i = 0; i < window.frames.length; i++) {
      try {
        window.frames[i].postMessage({ __lmOrientation: true, type: t, angle: a }, "*");
      } catch (_) {
      }
    }
    if (changed) {
      o.dispatchEvent(new Event("change"));
      window.dispatchEvent(new Event("orientationchange"));
    }
  };
  // Only the parent frame speaks for the orientation; a frame's own page cannot.
  addEventListener("message", (event) => {
    const data = event.data;
    if (window.parent === window || event.source !== window.parent || !data || !data.__lmOrientation) return;
    if (typeof window.__lmSetOrientation === "function") window.__lmSetOrientation(data.type, data.angle);
  });
})();
