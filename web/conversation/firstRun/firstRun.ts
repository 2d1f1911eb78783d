// The first-run questions: at most one at a time, only while nothing else is in the way, in a fixed
// order (usage statistics, own AI keys, chat sync, location).

import { type PromptName, needsKeySetup, nextPrompt } from '../../core/helpers';

export type FirstRunPrompt = 'usage' | 'keys' | 'sync' | 'location';

export interface FirstRunInputs {
  reachable: boolean;
  /** A dialog, pack screen, tour, paused dialog or pending approval of the open chat is in the way. */
  blocked: boolean;
  usage: { choice?: unknown } | null;
  aiMode: string | null;
  providers: readonly { provider?: unknown; configured?: unknown }[] | null;
  keysPutOff: boolean;
  sync: { state?: unknown; choice?: unknown } | null;
  syncPutOff: boolean;
  personalization: Record<string, unknown> | null;
}

// The queue in its order. A question added later brings its own row here and its dialog to the
// main screen's table; nothing else changes.
const QUEUE: readonly { id: FirstRunPrompt; due(i: FirstRunInputs): boolean }[] = [
  { id: 'usage', due: (i) => i.usage !== null && i.usage.choice === null },
  {
    id: 'keys',
    due: (i) => i.aiMode === 'own_keys' && i.providers !== null && needsKeySetup(i.providers, i.providers.length > 0, i.keysPutOff),
  },
  { id: 'sync', due: (i) => i.sync?.state === 'needs_choice' && !!i.sync.choice && !i.syncPutOff },
  { id: 'location', due: (i) => i.personalization !== null && i.personalization.location_asked !== true },
];

export interface QueueState {
  /** Questions already shown in this page: each is asked once. */
  done?: ReadonlySet<FirstRunPrompt>;
  /** Questions this screen has a dialog for; the others wait for theirs. All when not given. */
  offered?: ReadonlySet<FirstRunPrompt>;
}

// The page-wide prompt order names the own-keys question's place "signin".
const SLOTS: Record<FirstRunPrompt, PromptName> = { usage: 'usage', keys: 'signin', sync: 'sync', location: 'location' };

export function firstRunPrompt(i: FirstRunInputs, q: QueueState = {}): FirstRunPrompt | null {
  const waiting: Partial<Record<PromptName, boolean>> = {};
  for (const entry of QUEUE) {
    if (q.done?.has(entry.id) || (q.offered && !q.offered.has(entry.id))) continue;
    waiting[SLOTS[entry.id]] = entry.due(i);
  }
  const next = nextPrompt({ online: i.reachable, blocked: i.blocked, waiting });
  return QUEUE.find((entry) => SLOTS[entry.id] === next)?.id ?? null;
}
