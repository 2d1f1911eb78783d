// Typing into the real window, measured in the page. The keys come from outside (XTest, as a
// user's keyboard would send them); for each key the page times the span from its keydown to the
// end of the rendering update of the frame that shows it (a message posted from that frame's
// animation callback runs once style, layout and paint of the frame are done). It prints
// "typing-ready" once the box has the focus, then "typing-bench <median ms> <keys>" after the keys.
//
// In the app the script signs in (the run's xdg-open stand-in creates the account), answers the
// first-launch questions as a user going straight on would, and focuses the composer; in the bare
// window it adds a plain text area of the same font and focuses that.
(() => {
  if (window.top !== window) return;
  const KEYS = 70;
  const samples = [];
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (find, ms = 60_000) => {
    for (let t = 0; t < ms; t += 50) {
      const found = find();
      if (found) return found;
      await sleep(50);
    }
    throw new Error('timed out');
  };
  const measure = (box) => {
    box.addEventListener('keydown', (e) => {
      if (e.key.length !== 1) return;  // Shift and the like change nothing on screen
      const t0 = performance.now();
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
          samples.push(performance.now() - t0);
          if (samples.length === KEYS) {
            const sorted = [...samples].sort((a, b) => a - b);
            console.log(`typing-bench ${sorted[sorted.length >> 1].toFixed(2)} ${samples.length}`);
          }
        };
        ch.port2.postMessage(0);
      });
    }, { capture: true });
  };
  const inApp = async () => {
    if (window.__TRIAL_CSS) { const st = document.createElement('style'); st.textContent = window.__TRIAL_CSS; document.head.append(st); }
    const logIn = await waitFor(() => document.querySelector('[data-testid="korvi-log-in"]'));
    logIn.click();
    await waitFor(() => document.querySelector('[data-testid="main-screen"]'));
    for (const dialog of ['usage-choice', 'location-ask']) {
      const later = await waitFor(() => document.querySelector(`[data-testid="${dialog}"] .modal-actions button:nth-child(2)`), 10_000).catch(() => null);
      later?.click();
    }
    await sleep(1500);
    return waitFor(() => document.querySelector('textarea.composer-input'));
  };
  const bare = async () => {
    const box = document.createElement('textarea');
    box.rows = 2;
    box.style.cssText = 'width:640px;font:16px sans-serif;margin:40px';
    document.body.append(box);
    return box;
  };
  window.addEventListener('load', async () => {
    try {
      const inShell = !window.dispatchEvent(new CustomEvent('korvi-ping', { cancelable: true }));
      const box = await (inShell ? inApp() : bare());
      measure(box);
      box.focus();
      await sleep(500);
      console.log('typing-ready 1');
    } catch (err) {
      console.log(`typing-failed ${err}`);
    }
  });
})();
