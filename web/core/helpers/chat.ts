// Small rules of the main screen: which notifications to announce, a reply's meta line, the text
// of a failed reply and which one-time prompt comes next.

export interface NotificationItem {
  id: unknown;
  read?: boolean;
  created_at?: unknown;
}

/** Epoch milliseconds from seconds, milliseconds or a date text; null when unreadable. */
export function epochMs(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value < 1e12 ? value * 1000 : value;
  if (typeof value === 'string' && value !== '') {
    // The backend writes times without a zone mark in UTC.
    const text = value.trim();
    const zoneless = /T\d|\s\d{1,2}:/.test(text) && !/(Z|[+-]\d{2}:?\d{2})$/i.test(text);
    const ms = Date.parse(zoneless ? `${text.replace(' ', 'T')}Z` : text);
    return Number.isNaN(ms) ? null : ms;
  }
  return null;
}

const NOTIFY_GRACE_MS = 5000;

/** Unread items not handled yet that were created at most 5 s before watching started. */
export function newNotifications<T extends NotificationItem>(items: readonly T[], handledIds: ReadonlySet<unknown>, startedAt: number): T[] {
  return items.filter((item) => {
    if (item.read || handledIds.has(item.id)) return false;
    const created = epochMs(item.created_at);
    return created !== null && created >= startedAt - NOTIFY_GRACE_MS;
  });
}

export interface ReplyMeta {
  provider?: string | null;
  model?: string | null;
  mode?: string | null;
}

/** "Korvi", then the provider by its brand name, the model and the mode when present. */
export function replyMetaParts(message: ReplyMeta, brandName: (provider: string) => string = (p) => p): string[] {
  const parts = ['Korvi'];
  if (message.provider) parts.push(brandName(message.provider));
  if (message.model) parts.push(message.model);
  if (message.mode) parts.push(message.mode);
  return parts;
}

export function failedReplyText(error: unknown): string {
  const raw = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  const reason = raw.replace(/^\d{3}: /, '').trim() || "Korvi couldn't complete that reply.";
  return `**That reply didn't go through.** ${reason}\n\nYour message is back in the box below, so you can send it again.`;
}

export type PromptName = 'usage' | 'signin' | 'sync' | 'location';
const PROMPT_ORDER: PromptName[] = ['usage', 'signin', 'sync', 'location'];

const KEY_PROVIDERS = new Set(['anthropic', 'openai', 'xai']);

/** Whether Korvi still lacks a usable AI key of the user's own: a known list, not put off, none of the three configured. */
export function needsKeySetup(providers: readonly { provider?: unknown; configured?: unknown }[], nonEmpty: boolean, putOff: boolean): boolean {
  return nonEmpty && !putOff && !providers.some((p) => KEY_PROVIDERS.has(String(p.provider)) && p.configured === true);
}

export function nextPrompt(state: { online: boolean; blocked: boolean; waiting: Partial<Record<PromptName, boolean>> }): PromptName | null {
  if (!state.online || state.blocked) return null;
  return PROMPT_ORDER.find((name) => state.waiting[name]) ?? null;
}

const STOP_PATH = /^\/v1\/[A-Za-z0-9_\-/]{1,200}$/;

/** A stop request from the backend, kept only for a POST to a plain backend path. */
export function safeStop(stop: unknown): { method: 'POST'; path: string } | null {
  if (!stop || typeof stop !== 'object') return null;
  const { method, path } = stop as { method?: unknown; path?: unknown };
  if (typeof method !== 'string' || method.toUpperCase() !== 'POST' || typeof path !== 'string') return null;
  if (!STOP_PATH.test(path) || path.includes('//') || path.includes('..')) return null;
  return { method: 'POST', path };
}
