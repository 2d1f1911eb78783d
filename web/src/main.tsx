// Start-up: the saved theme and the reduced-motion fills before the first paint, then the root.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../core/theme';
import { installLocation, isShell } from '../core/bridge';
import { applyStoredTheme } from '../core/stores';
import { AppRoot } from '../app/AppRoot';
import { decideFlatFills } from '../conversation/screen/flatFills';
import { LazyUpdateBanner } from '../update/lazy';

applyStoredTheme();
// Probing the renderer makes a WebGL context, which takes a noticeable share of the start-up; the
// fills it may flatten only show over later screens, so the probe waits for the first screen.
decideFlatFills(() => '');

// One line once the shell's bridge answers: the shell's window tests wait for it.
if (isShell()) {
  void installLocation().then((loc) => console.info(`korvi: install_location answered ${JSON.stringify(loc)}`));
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot updateBanner={(inputs) => <LazyUpdateBanner {...inputs} />} onFirstScreen={() => decideFlatFills()} />
  </StrictMode>,
);
