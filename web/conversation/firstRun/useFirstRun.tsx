// The first-run queue on the main screen: at most one question, only while nothing else is in the
// way, each asked once in this page. A question joins by adding its dialog to DIALOGS below.

import { type ReactNode, useCallback, useState } from 'react';
import { api } from '../../core/apiTable';
import { type FirstRunPrompt, firstRunPrompt } from './firstRun';
import { SyncQuestion } from './FirstRunPrompts';

export interface FirstRunState {
  online: boolean;
  aiMode: string | null;
  syncStatus: unknown;
  blocked: boolean;
  /** The status the backend answered a choice with; the screen keeps it and loads again. */
  onSyncChosen: (status: unknown) => void;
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
const OFFERED = new Set(Object.keys(DIALOGS) as FirstRunPrompt[]);

export function useFirstRun(s: FirstRunState): ReactNode {
  const [done, setDone] = useState<ReadonlySet<FirstRunPrompt>>(() => new Set());
  const sync = s.syncStatus && typeof s.syncStatus === 'object' ? (s.syncStatus as { state?: unknown; choice?: unknown }) : null;
  const prompt = firstRunPrompt(
    {
      reachable: s.online,
      blocked: s.blocked,
      usage: null,
      aiMode: s.aiMode,
      providers: null,
      keysPutOff: false,
      sync,
      syncPutOff: false,
      personalization: null,
    },
    { done, offered: OFFERED },
  );
  const finish = useCallback((p: FirstRunPrompt) => setDone((d) => new Set(d).add(p)), []);
  if (!prompt) return null;
  return DIALOGS[prompt]?.(s, () => finish(prompt)) ?? null;
}
