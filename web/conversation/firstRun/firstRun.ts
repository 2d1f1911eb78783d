// The first-run questions: at most one at a time, only while nothing else is in the way, in a fixed
// order (usage statistics, own AI keys, chat sync, location).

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

const KEY_PROVIDERS = new Set(['anthropic', 'openai', 'xai']);

// The queue in its order. A question added later brings its own row here and its dialog to the
// main screen's table; nothing else changes.
const QUEUE: readonly { id: FirstRunPrompt; due(i: FirstRunInputs): boolean }[] = [
  { id: 'usage', due: (i) => i.usage !== null && i.usage.choice === null },
  {
    id: 'keys',
    due: (i) =>
      i.aiMode === 'own_keys' &&
      i.providers !== null &&
      i.providers.length > 0 &&
      !i.providers.some((p) => KEY_PROVIDERS.has(String(p.provider)) && p.configured === true) &&
      !i.keysPutOff,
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

export function firstRunPrompt(i: FirstRunInputs, q: QueueState = {}): FirstRunPrompt | null {
  if (!i.reachable || i.blocked) return null;
  for (const entry of QUEUE) {
    if (q.done?.has(entry.id) || (q.offered && !q.offered.has(entry.id))) continue;
    if (entry.due(i)) return entry.id;
  }
  return null;
}
