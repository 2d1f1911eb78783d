// The first-run queue on the main screen: at most one question, only while nothing else is in the
// way. Only the questions this version can ask are fed to the queue.

import { type ReactNode, useState } from 'react';
import { api } from '../../core/apiTable';
import { firstRunPrompt } from './firstRun';
import { SyncQuestion } from './FirstRunPrompts';

export interface FirstRunState {
  online: boolean;
  aiMode: string | null;
  syncStatus: unknown;
  blocked: boolean;
  /** The status the backend answered a choice with; the screen keeps it and loads again. */
  onSyncChosen: (status: unknown) => void;
}

export function useFirstRun(s: FirstRunState): ReactNode {
  const [syncPutOff, setSyncPutOff] = useState(false);
  const sync = s.syncStatus && typeof s.syncStatus === 'object' ? (s.syncStatus as { state?: unknown; choice?: unknown }) : null;
  const prompt = firstRunPrompt({
    reachable: s.online,
    blocked: s.blocked,
    usage: null,
    aiMode: s.aiMode,
    providers: null,
    keysPutOff: false,
    sync,
    syncPutOff,
    personalization: null,
  });
  if (prompt !== 'sync' || !sync) return null;
  const choice = sync.choice as { chats?: unknown; again?: unknown };
  const chats = typeof choice.chats === 'number' && choice.chats >= 0 ? Math.floor(choice.chats) : 0;
  return (
    <SyncQuestion
      chats={chats}
      again={choice.again === true}
      onChoose={async (c) => s.onSyncChosen(await api.syncChoice(c))}
      onLater={() => setSyncPutOff(true)}
    />
  );
}
