// The content report of a page: its height, elements and visible text, and what arrived after
// DOMContentLoaded. Evaluated for its value.
(() => {
  const tracker = window.__lmCaptureReady;
  const normalize = (text) => text.trim().replace(/\s+/g, " ");
  const root = document.body || document.documentElement;
  const baseline = tracker && tracker.baselineText;
  let raw = "";
  const textNodes = [];
  const gainedText = [];
  const seen = new Set();
  if (root) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
      acceptNode: (node) =>
        node.parentElement && node.parentElement.closest("script,style,noscript") ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
    });
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      raw += node.data;
      const text = normalize(node.data);
      if (text) textNodes.push(text);
      if (baseline && baseline.get(node) !== node.data && text && !seen.has(text)) {
        seen.add(text);
        gainedText.push(text);
      }
    }
  }
  const scrolling = document.scrollingElement;
  const html = document.documentElement;
  const body = document.body;
  const height = Math.max(
    scrolling ? scrolling.scrollHeight : 0,
    html ? html.scrollHeight : 0,
    html ? html.clientHeight : 0,
    body ? body.scrollHeight : 0,
    innerHeight || 0);
  const all = Array.from(document.getElementsByTagName("*"));
  const baselineElements = tracker && tracker.baselineElements;
  const gainedElements = baselineElements
    ? all.filter((element) => !baselineElements.has(element) && !(element.style && element.style.visibility === "hidden")).length
    : 0;
  const textValue = normalize(raw);
  return {
    height,
    elements: all.length,
    text: textValue.length,
    textValue,
    textNodes,
    gainedText,
    gainedElements,
    pictureRequests: tracker ? Array.from(tracker.pictureRequests) : [],
  };
})()
