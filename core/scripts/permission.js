// Replaces the geolocation interface with one that always answers that permission is denied.
(() => {
  "use strict";
  try {
    const denial = () => ({ code: 1, message: "Location access is disabled in Lumora", PERMISSION_DENIED: 1 });
    const deny = (error) => {
      if (typeof error === "function") queueMicrotask(() => error(denial()));
    };
    const geolocation = Object.freeze({
      getCurrentPosition(success, error) {
        deny(error);
      },
      watchPosition(success, error) {
        deny(error);
        return 0;
      },
      clearWatch() {},
    });
    Object.defineProperty(Navigator.prototype, "geolocation", {
      configurable: false,
      enumerable: true,
      get() {
        return geolocation;
      },
    });
  } catch (_) {
  }
})();
