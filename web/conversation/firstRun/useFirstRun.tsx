// The first-run queue on the main screen: at most one question, only while nothing else is in the
// way, each asked once in this page. A question joins by adding its dialog to DIALOGS below.

import { type ReactNode, useCallback, useState } from 'react';
import { api } from '../../core/apiTable';
import { readStorage, writeStorage } from '../../core/stores';
import { KEY_SETUP_LATER } from '../screen/mainData';
import { type FirstRunPrompt, firstRunPrompt } from './firstRun';
import { SyncQuestion } from './FirstRunPrompts';

export interface FirstRunState {
  online: boolean;
  aiMode: string | null;
  syncStatus: unknown;
  blocked: boolean;
  /** The status the backend answered a choice with; the screen keeps it and loads again. */
  onSyncChosen: (status: unknown) => void;
  /** The provider list, null until it has loaded. */
  providers?: readonly { provider?: unknown; configured?: unknown }[] | null;
  /** The own-keys dialog, lent by the app: `later` puts the question off for this session, `done` ends it. */
  keysDialog?: (answer: { later: () => void; done: () => void }) => ReactNode;
  /** The usage setting, null until it has loaded; its question is due while no choice is made. */
  usage?: { choice?: unknown } | null;
  /** The personal settings, null until they have loaded; the location question is due until asked. */
  personalization?: Record<string, unknown> | null;
  /** The usage-statistics and location questions, lent by the app; each calls `done` when answered. */
  usageDialog?: (done: () => void) => ReactNode;
  locationDialog?: (done: () => void) => ReactNode;
}

type Finish = () => void;
type Dialog = (s: FirstRunState, finish: Finish) => ReactNode;

function syncDialog(s: FirstRunState, finish: Finish): ReactNode {
  const sync = s.syncStatus as { choice?: unknown };
  const choice = (sync.choice ?? {}) as { chats?: unknown; again?: unknown };
  const chats = typeof choice.chats === 'number' && choice.chats >= 0 ? Math.floor(choice.chats) : 0;
  return (
    <SyncQuestion
      chats={chats}
      again={choice.again === true}
      onChoose={async (c) => {
        s.onSyncChosen(await api.syncChoice(c));
        finish();
      }}
      onLater={finish}
    />
  );
}

const DIALOGS: Partial<Record<FirstRunPrompt, Dialog>> = { sync: syncDialog };

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function useFirstRun(s: FirstRunState): ReactNode {
  const [done, setDone] = useState<ReadonlySet<FirstRunPrompt>>(() => new Set());
  // Read on every render: a reply that needs a key drops the mark, and the question is due again.
  const [, putOff] = useState(0);
  const keysPutOff = readStorage(KEY_SETUP_LATER, sessionStore()) === '1';
  const dialogs: Partial<Record<FirstRunPrompt, Dialog>> = { ...DIALOGS };
  const { keysDialog } = s;
  if (keysDialog)
    dialogs.keys = (_s, finish) =>
      keysDialog({
        later: () => {
          writeStorage(KEY_SETUP_LATER, '1', sessionStore());
          putOff((n) => n + 1);
        },
        done: finish,
      });
  const { usageDialog, locationDialog } = s;
  if (usageDialog) dialogs.usage = (_s, finish) => usageDialog(finish);
  if (locationDialog) dialogs.location = (_s, finish) => locationDialog(finish);
  const sync = s.syncStatus && typeof s.syncStatus === 'object' ? (s.syncStatus as { state?: unknown; choice?: unknown }) : null;
  // A question on screen stays until it is answered or put off, even when what made it due changes
  // meanwhile (the key dialog sees its key configured and waits for "Start using Korvi").
  const [showing, setShowing] = useState<FirstRunPrompt | null>(null);
  const held = showing && !done.has(showing) && !(showing === 'keys' && keysPutOff) && dialogs[showing] ? showing : null;
  const inputs = {
    reachable: s.online,
    blocked: s.blocked,
    usage: s.usage ?? null,
    aiMode: s.aiMode,
    providers: s.providers ?? null,
    keysPutOff,
    sync,
    syncPutOff: false,
    personalization: s.personalization ?? null,
  };
  const prompt = held ?? firstRunPrompt(inputs, { done, offered: new Set(Object.keys(dialogs) as FirstRunPrompt[]) });
  if (prompt !== showing) setShowing(prompt);
  const finish = useCallback((p: FirstRunPrompt) => setDone((d) => new Set(d).add(p)), []);
  if (!prompt) return null;
  return dialogs[prompt]?.(s, () => finish(prompt)) ?? null;
}
