// The main script, loaded by the first one: the saved theme everywhere it applies, then the root,
// taking over the screen the first script drew.

import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { installLocation, isShell } from '../core/bridge';
import { applyStoredTheme } from '../core/stores';
import { AppRoot } from '../app/AppRoot';
import type { RootState } from '../app/root';
import { decideFlatFills } from '../conversation/screen/flatFills';
import { LazyUpdateBanner } from '../update/lazy';

export function mount(root: HTMLElement, first: RootState): void {
  applyStoredTheme();

  // One line once the shell's bridge answers: the shell's window tests wait for it.
  if (isShell()) {
    void installLocation().then((loc) => console.info(`korvi: install_location answered ${JSON.stringify(loc)}`));
  }

  const app = (
    <StrictMode>
      <AppRoot first={first} updateBanner={(inputs) => <LazyUpdateBanner {...inputs} />} onFirstScreen={() => decideFlatFills()} />
    </StrictMode>
  );
  // A drawn copy is taken over as it is, its elements kept (a press on one is answered, not lost);
  // without one (a development server) the root draws at once.
  if (root.firstElementChild) hydrateRoot(root, app);
  else flushSync(() => createRoot(root).render(app));
}
