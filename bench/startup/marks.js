// Start-up marks on the page's console, as "startup-mark <name> <wall-clock ms>": "first-paint",
// the page's first contentful paint; "screen", the first frame after the first screen (the app's
// sign-in screen, the bare window's heading) is in the page; "live", when the app's renderer has
// mounted on the page's root (from then on the screen answers presses through the app itself).
(() => {
  if (window.top !== window) return;
  const at = (ms) => (performance.timeOrigin + ms).toFixed(1);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      if (e.name === 'first-contentful-paint') console.log(`startup-mark first-paint ${at(e.startTime)}`);
  }).observe({ type: 'paint', buffered: true });
  const SCREEN = '[data-testid="korvi-sign-in"], [data-bench-screen]';
  const seen = () => {
    if (!document.querySelector(SCREEN)) return false;
    // The frame that shows it is painted after the next animation frame's rendering update.
    requestAnimationFrame(() => setTimeout(() => console.log(`startup-mark screen ${at(performance.now())}`), 0));
    return true;
  };
  const watch = new MutationObserver(() => seen() && watch.disconnect());
  watch.observe(document, { childList: true, subtree: true, attributes: true });
  const mounted = () => {
    const root = document.getElementById('root');
    if (!root || !Object.keys(root).some((k) => k.startsWith('_reactListening'))) return false;
    console.log(`startup-mark live ${at(performance.now())}`);
    return true;
  };
  // Polled: taking over a drawn screen changes nothing in the page that an observer would see.
  const live = setInterval(() => mounted() && clearInterval(live), 5);
  setTimeout(() => clearInterval(live), 10_000);
})();
