// Hides the desktop engine's scroll bars in mobile panes, where a phone shows none.
(() => {
  "use strict";
  const id = "__lumoraMobileScrollbars";
  // Without a head nothing is added: a style element created before the head at document start
  // would change the page's root structure.
  const install = () => {
    const head = document.head;
    if (!head) return false;
    if (!document.getElementById(id)) {
      const style = document.createElement("style");
      style.id = id;
      style.textContent = "::-webkit-scrollbar{width:0!important;height:0!important}";
      head.appendChild(style);
    }
    return true;
  };
  if (install()) return;
  const observer = new MutationObserver(() => {
    if (install()) observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });
})();
