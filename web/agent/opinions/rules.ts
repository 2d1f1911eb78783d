// Second opinions: how a streamed event changes an opinion card, and which provider to offer next.

export type OpinionStatus = 'streaming' | 'done' | 'failed';

export interface Comparison {
  agrees?: string[];
  disagrees?: string[];
  adds?: string[];
  note?: string;
}

export interface Opinion {
  key: string;
  id?: string;
  message_id: string;
  conversation_id?: string;
  provider: string;
  name: string;
  model?: string;
  status: OpinionStatus;
  answer: string;
  seconds?: number;
  searched?: number;
  with_files?: boolean;
  private?: boolean;
  comparison?: Comparison | null;
  sources?: unknown[];
  error?: string;
  searching?: string;
  collapsed?: boolean;
  continued?: boolean;
}

export interface OpinionOptions {
  providers: { id: string; available: boolean }[];
  default?: string;
}

const NAMES: Record<string, string> = { anthropic: 'Claude', openai: 'ChatGPT', xai: 'Grok' };

export function providerName(provider: string | null | undefined): string {
  return NAMES[provider ?? ''] ?? 'Another AI';
}

const ORDINALS = ['first', 'second', 'third', 'fourth', 'fifth', 'sixth', 'seventh', 'eighth', 'ninth', 'tenth'];

/** "second", "third" … "tenth", then "11th". */
export function ordinalWord(n: number): string {
  return ORDINALS[n - 1] ?? `${n}th`;
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The card's title, its position counted from 2. */
export function opinionTitle(position: number, name: string): string {
  return `${capital(ordinalWord(position))} opinion · ${name}`;
}

export function metaLine(o: Opinion): string {
  const parts = [o.name];
  if (typeof o.seconds === 'number' && o.seconds > 0) parts.push(`${o.seconds.toFixed(1)} s`);
  if (typeof o.searched === 'number' && o.searched > 0) parts.push(`searched ${o.searched}`);
  return parts.join(' · ');
}

export function fileNote(o: Opinion): string | null {
  if (!o.with_files || o.status === 'failed') return null;
  return /\(with pictures\)$/i.test(o.name) ? `Answered by ${o.name}` : 'Both AIs saw your files';
}

/** The comparison's note, only when it lists nothing else. */
export function comparisonNote(c: Comparison | null | undefined): string | null {
  if (!c || !c.note) return null;
  if ((c.agrees?.length ?? 0) + (c.disagrees?.length ?? 0) + (c.adds?.length ?? 0) > 0) return null;
  return c.note.replace(/\.$/, '');
}

type Json = Record<string, unknown>;

function merged(o: Opinion, record: unknown): Opinion {
  if (!record || typeof record !== 'object') return o;
  const { key: _key, status: _status, ...rest } = record as Json;
  const next = { ...o, ...(rest as Partial<Opinion>) };
  if (!Array.isArray(next.sources) || next.sources.length === 0) next.sources = o.sources;
  return next;
}

/** One streamed event applied to a card. */
export function applyEvent(o: Opinion, ev: Json): Opinion {
  switch (ev.type) {
    case 'start':
      return {
        ...o,
        provider: typeof ev.provider === 'string' ? ev.provider : o.provider,
        name: typeof ev.name === 'string' ? ev.name : o.name,
        model: typeof ev.model === 'string' ? ev.model : o.model,
        status: 'streaming',
        with_files: ev.with_files === true ? true : o.with_files,
      };
    case 'searching':
      return { ...o, searching: typeof ev.detail === 'string' && ev.detail ? ev.detail : `${o.name} is searching…` };
    case 'delta':
      return { ...o, searching: undefined, answer: o.answer + (typeof ev.text === 'string' ? ev.text : '') };
    case 'comparison':
      return { ...o, comparison: (ev.comparison as Comparison | undefined) ?? null };
    case 'sources':
      return { ...o, sources: Array.isArray(ev.sources) ? ev.sources : [] };
    case 'done':
      return { ...merged(o, ev.opinion), status: 'done', searching: undefined };
    case 'error': {
      const name = typeof ev.name === 'string' ? ev.name : o.name;
      const detail = typeof ev.detail === 'string' && ev.detail ? ev.detail : `${name} couldn't answer. Try again.`;
      return { ...merged(o, ev.opinion), status: 'failed', error: detail, searching: undefined };
    }
    default:
      return o;
  }
}

/** A stream that ended while its card still streamed: the card fails, keeping what came. */
export function endedEarly(o: Opinion): Opinion {
  if (o.status !== 'streaming') return o;
  const error = o.answer ? `${o.name}'s answer stopped early, so it is unfinished. Try again.` : `${o.name}'s answer stopped early. Try again.`;
  return { ...o, status: 'failed', error, searching: undefined };
}

export function cannotSeePictures(o: Opinion): boolean {
  return o.status === 'failed' && /can'?t look at pictures/i.test(o.error ?? '');
}

export type NextOffer = { kind: 'none' } | { kind: 'ask'; provider: string; label: string } | { kind: 'all' };

/** What the list ends with: the next provider to ask, the "every model answered" line, or nothing. */
export function nextOffer(cards: readonly Opinion[], options: OpinionOptions | null, worker: string): NextOffer {
  if (!options || cards.length === 0) return { kind: 'none' };
  const last = cards[cards.length - 1];
  if (!(last.status === 'done' || cannotSeePictures(last))) return { kind: 'none' };
  const answered = cards.filter((c) => c.status !== 'failed');
  const asked = new Set(answered.map((c) => c.provider));
  const candidates = options.providers.filter((p) => p.available && p.id !== worker && !asked.has(p.id)).map((p) => p.id);
  if (!candidates.length) return { kind: 'all' };
  const provider = options.default && candidates.includes(options.default) ? options.default : candidates[0];
  return { kind: 'ask', provider, label: `Get a ${ordinalWord(answered.length + 2)} opinion` };
}
