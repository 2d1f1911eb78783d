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

export function firstRunPrompt(i: FirstRunInputs): FirstRunPrompt | null {
  if (!i.reachable || i.blocked) return null;
  if (i.usage !== null && i.usage.choice === null) return 'usage';
  if (
    i.aiMode === 'own_keys' &&
    i.providers !== null &&
    i.providers.length > 0 &&
    !i.providers.some((p) => KEY_PROVIDERS.has(String(p.provider)) && p.configured === true) &&
    !i.keysPutOff
  )
    return 'keys';
  if (i.sync?.state === 'needs_choice' && i.sync.choice && !i.syncPutOff) return 'sync';
  if (i.personalization !== null && i.personalization.location_asked !== true) return 'location';
  return null;
}
