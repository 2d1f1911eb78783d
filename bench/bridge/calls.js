// Page-to-native round trips, timed in the page: rounds of sequential calls of a command that
// answers at once. In the app's window the calls go the way the app's pages make them (a request
// event to the shell's relay, the reply event routed by id); in the bare window straight to a raw
// script message handler. Prints "bridge-bench <median ms per call of the rounds>" on the console.
(() => {
  if (window.top !== window) return;
  const ROUNDS = 15;
  const CALLS = 200;
  const pending = new Map();
  let nextId = 1e9;
  window.addEventListener('korvi-reply', (e) => {
    const m = typeof e.detail === 'string' ? /^\{"id":(\d+),/.exec(e.detail) : null;
    const done = m && pending.get(Number(m[1]));
    if (!done) return;
    pending.delete(Number(m[1]));
    done(JSON.parse(e.detail).reply);
  });
  const viaRelay = () =>
    new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      window.dispatchEvent(
        new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd: 'take_deep_link', args: {} }) }),
      );
    });
  const raw = () => window.webkit.messageHandlers.korvi.postMessage({ cmd: 'take_deep_link', args: {} });
  const run = async () => {
    // Asked once the page has loaded: the shell's relay may start after this script.
    const inShell = !window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }));
    const call = inShell ? viaRelay : raw;
    for (let i = 0; i < CALLS; i++) await call();  // warm-up
    const perCall = [];
    for (let r = 0; r < ROUNDS; r++) {
      // performance.now() is coarse in this engine: time whole rounds.
      const t0 = performance.now();
      for (let i = 0; i < CALLS; i++) await call();
      perCall.push((performance.now() - t0) / CALLS);
    }
    perCall.sort((a, b) => a - b);
    console.log(`bridge-bench ${perCall[ROUNDS >> 1].toFixed(4)}`);
  };
  // Once the page has settled after loading.
  window.addEventListener('load', () => setTimeout(run, 1500));
})();
