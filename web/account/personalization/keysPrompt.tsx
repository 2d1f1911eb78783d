// The own-keys question of the first-run queue as the main screen lends it: saving a key reloads the
// provider list, so the dialog sees the key configured; finishing loads everything again.

import type { ReactNode } from 'react';
import { api } from '../../core/apiTable';
import { KeySetupDialog } from './KeySetupDialog';

type Providers = readonly { provider?: unknown; configured?: unknown }[];

export function keysPrompt(providers: Providers, setProviders: (list: unknown[]) => void, fullLoad: () => unknown) {
  return ({ later, done }: { later: () => void; done: () => void }): ReactNode => (
    <KeySetupDialog
      providers={providers}
      onSaved={() => void api.providers().then((r: unknown) => Array.isArray(r) && setProviders(r), () => {})}
      onLater={later}
      onDone={() => {
        done();
        void fullLoad();
      }}
    />
  );
}
