// Start-up marks on the page's console, as "startup-mark <name> <wall-clock ms>": "first-paint",
// the page's first contentful paint; "screen", the first frame after the first screen (the app's
// sign-in screen, the bare window's heading) is in the page; "settled", the first frame after
// every font and picture that screen asked for is in (a web font swapped in for the fallback
// changes the whole card, so this is the frame the user sees last); "live", when the app's
// renderer has mounted on the page's root (from then on the screen answers presses through the
// app itself).
(() => {
  if (window.top !== window) return;
  const at = (ms) => (performance.timeOrigin + ms).toFixed(1);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      if (e.name === 'first-contentful-paint') console.log(`startup-mark first-paint ${at(e.startTime)}`);
  }).observe({ type: 'paint', buffered: true });
  const SCREEN = '[data-testid="korvi-sign-in"], [data-bench-screen]';
  // The frame that shows what is in the page now is painted after the next animation frame's
  // rendering update.
  const nextFrame = (name) =>
    requestAnimationFrame(() => setTimeout(() => console.log(`startup-mark ${name} ${at(performance.now())}`), 0));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const settled = async () => {
    // Layout of the screen asks for its fonts, so they are waited for after a rendering update;
    // a font or picture asked for meanwhile goes round again.
    for (;;) {
      await frame();
      await document.fonts.ready;
      await Promise.all([...document.images].map((i) => (i.complete ? null : i.decode().catch(() => {}))));
      await frame();
      if (document.fonts.status === 'loaded' && [...document.images].every((i) => i.complete)) break;
    }
    nextFrame('settled');
  };
  const seen = () => {
    if (!document.querySelector(SCREEN)) return false;
    nextFrame('screen');
    void settled();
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
