// The main script, loaded by the first one: the saved theme everywhere it applies, then the root,
// mounted on the screen the first script drew.

import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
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

  // At once, so the drawn copy is replaced in one step and a press held on it finds the live controls.
  flushSync(() =>
    createRoot(root).render(
      <StrictMode>
        <AppRoot first={first} updateBanner={(inputs) => <LazyUpdateBanner {...inputs} />} onFirstScreen={() => decideFlatFills()} />
      </StrictMode>,
    ),
  );
}
