// The page's own script: must load while analytics requests are blocked.
window.appLoaded = true;
document.addEventListener("DOMContentLoaded", () => {
  document.getElementById("status").textContent = "app loaded";
});
