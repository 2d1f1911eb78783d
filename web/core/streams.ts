// Readers for the backend's streamed replies: the chat stream, speech audio, second opinions and
// task events. Framing is server-sent events over an ordinary streamed HTTP reply.

import { apiBase, authHeaders, getAuthToken, sessionExpired } from './api';
import { errorDetail, statusError } from './apiErrors';

type Json = Record<string, unknown>;

/** Splits a streamed body into frames at blank lines; text after the last blank line is dropped. */
export async function readFrames(body: ReadableStream<Uint8Array>, onFrame: (frame: string) => void): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      buffer += decoder.decode(value, { stream: true });
      let cut: number;
      while ((cut = buffer.indexOf('\n\n')) >= 0) {
        const frame = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        onFrame(frame);
      }
    }
  } catch (err) {
    reader.cancel().catch(() => {});
    throw err;
  } finally {
    reader.releaseLock();
  }
}

/** Chat and second-opinion frames: one trimmed `data:` line; frames with other lines are skipped. */
export function dataOfFrame(frame: string): Json | null {
  const text = frame.trim();
  return text.startsWith('data: ') ? (JSON.parse(text.slice(6)) as Json) : null;
}

/** Task frames: the first `data:` line, which `id:` and `event:` lines may precede. */
export function dataOfTaskFrame(frame: string): Json | null {
  const line = frame.split('\n').find((l) => l.startsWith('data: '));
  return line === undefined ? null : (JSON.parse(line.slice(6)) as Json);
}

/** Posts JSON with the bearer header; returns the reply and the session token it carried. */
async function jsonPost(path: string, body: unknown, signal?: AbortSignal): Promise<{ res: Response; token: string | null }> {
  const { headers, token } = authHeaders({ 'Content-Type': 'application/json' });
  const res = await fetch(apiBase + path, { method: 'POST', headers, body: JSON.stringify(body), signal });
  return { res, token };
}

/** Fails with the status number and the detail unless the reply is a 2xx with a body. */
async function streamBody(res: Response): Promise<ReadableStream<Uint8Array>> {
  if (!res.ok || !res.body) throw statusError(res.status, await res.text());
  return res.body;
}

// Chat stream.

/** The body of one chat turn as the main screen sends it. */
export interface ChatRequest {
  conversation_id: string;
  message: string;
  provider: string;
  level: string;
  model?: string;
  reasoning: string;
  max_output_tokens: number;
  mode: string;
  file_ids: string[];
  read_all?: true;
  spoken: boolean;
  voice_input: boolean;
  merge_last?: true;
  plus?: object;
  voice_turn: { trusted: boolean; started_at: number } | null;
  from_ignored?: true;
  tone: object | null;
  retry: boolean;
  turn_id: string;
  effort?: string;
  research_ok?: true;
}

export interface ResearchStep {
  type: 'research_step';
  step: string;
  label: string;
  done: number;
  of: number;
  source?: unknown;
}

export interface ChatCard {
  type: string;
  approval_id?: unknown;
  [key: string]: unknown;
}

export interface ChatCallbacks {
  onText?: (text: string) => void;
  onBrowser?: () => void;
  onRetrying?: (detail: string) => void;
  onCard?: (card: ChatCard) => void;
  onPartEnd?: () => void;
  onToolActive?: (active: boolean) => void;
  onHolding?: (text: string) => void;
}

export interface ChatStreamOptions {
  signal?: AbortSignal;
  onResearchStep?: (step: ResearchStep) => void;
}

/** A chat reply that failed: `retryable` says whether "Try again" makes sense; `kind` as the backend sent it. */
export class ChatStreamError extends Error {
  readonly retryable: boolean;
  readonly kind?: string;
  constructor(message: string, retryable: boolean, kind?: string) {
    super(message);
    this.name = 'ChatStreamError';
    this.retryable = retryable;
    this.kind = kind;
  }
}

const str = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);
const num = (v: unknown): number => (typeof v === 'number' ? v : 0);

/** Adds a streamed card unless one of the same type and `approval_id` is already there. */
export function addCard(cards: readonly ChatCard[], card: ChatCard): ChatCard[] {
  const seen = cards.some((c) => c.type === card.type && c.approval_id === card.approval_id);
  return seen ? [...cards] : [...cards, card];
}

/** Posts a message to the chat stream and resolves with the final message record. */
export async function streamChat<M = Json>(
  body: ChatRequest,
  cb: ChatCallbacks,
  options: ChatStreamOptions = {},
): Promise<M> {
  const { res, token } = await jsonPost('/v1/chat/stream', body, options.signal);
  if (res.status === 401) throw sessionExpired(token);
  let message: unknown;
  let failure: ChatStreamError | null = null;
  await readFrames(await streamBody(res), (frame) => {
    const ev = dataOfFrame(frame);
    if (!ev) return;
    switch (ev.type) {
      case 'delta':
        if (str(ev.text)) cb.onText?.(str(ev.text));
        break;
      case 'browser':
        cb.onBrowser?.();
        break;
      case 'tool_start':
      case 'tool_end':
        cb.onToolActive?.(ev.type === 'tool_start');
        break;
      case 'holding':
        if (str(ev.text)) cb.onHolding?.(str(ev.text));
        break;
      case 'research_step': {
        if (!str(ev.step)) break;
        const step: ResearchStep = { type: 'research_step', step: str(ev.step), label: str(ev.label), done: num(ev.done), of: num(ev.of) };
        if ('source' in ev) step.source = ev.source;
        options.onResearchStep?.(step);
        break;
      }
      case 'part_end':
        cb.onPartEnd?.();
        break;
      case 'card':
        if (ev.card && typeof ev.card === 'object') cb.onCard?.(ev.card as ChatCard);
        break;
      case 'retrying':
        cb.onRetrying?.(str(ev.detail));
        break;
      case 'done':
        if (ev.message !== undefined && ev.message !== null) message = ev.message;
        break;
      case 'error':
        // Kept until the stream ends: an error wins over a `done` in the same stream.
        failure = new ChatStreamError(
          str(ev.detail) || 'Korvi could not complete that response',
          ev.retryable !== false,
          typeof ev.kind === 'string' ? ev.kind : undefined,
        );
        break;
    }
  });
  if (failure) throw failure;
  if (message === undefined) throw new ChatStreamError('Korvi ended the response early', true);
  return message as M;
}

// Speech.

export interface SpeechTiming {
  decideMs?: number;
  firstByteMs?: number;
  debitMs?: number;
}

export interface SpeechReply {
  /** Raw signed 16-bit little-endian mono PCM at 24,000 samples a second. */
  stream: ReadableStream<Uint8Array>;
  timing: SpeechTiming;
  /** The value of `X-Korvi-Voice`, empty when absent. */
  voice: string;
}

export interface SpeechText {
  text: string;
  previous_text: string;
  next_text: string;
}

/** The speech engine could not speak; Talk shows this as a voice problem, not a failed reply. */
export class VoiceProblem extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'VoiceProblem';
  }
}

let speechTone: string | null = null;
let lastVoice = '';

export function setSpeechTone(label: string | null): void {
  speechTone = label || null;
}

export function currentVoice(): string {
  return lastVoice;
}

const TIMING_NAMES: Record<string, keyof SpeechTiming> = { decide: 'decideMs', first_byte: 'firstByteMs', debit: 'debitMs' };

export function parseSpeechTiming(header: string | null): SpeechTiming {
  const timing: SpeechTiming = {};
  for (const part of (header ?? '').split(';')) {
    const [name, value] = part.trim().split('=');
    const key = TIMING_NAMES[name?.trim() ?? ''];
    if (!key || value === undefined || value.trim() === '') continue;
    const n = Number(value.trim());
    if (Number.isFinite(n) && n >= 0) timing[key] = Math.round(n);
  }
  return timing;
}

export async function streamSpeech(text: SpeechText, speed: number, signal?: AbortSignal): Promise<SpeechReply> {
  const body = { ...text, ...(speechTone ? { tone: speechTone } : {}), speed };
  const { res } = await jsonPost('/v1/tts/stream', body, signal);
  if (res.status === 502 || res.status === 503) {
    throw new VoiceProblem(errorDetail(await res.text()) || "Korvi can't speak right now.");
  }
  const stream = await streamBody(res);
  lastVoice = res.headers.get('X-Korvi-Voice') ?? '';
  return { stream, timing: parseSpeechTiming(res.headers.get('X-Korvi-Timing')), voice: lastVoice };
}

// Fire-and-forget posts that accompany speech: failures are of no interest to anyone.

function fireAndForget(path: string, body?: unknown): void {
  const { headers } = authHeaders(body === undefined ? undefined : { 'Content-Type': 'application/json' });
  const init: RequestInit = { method: 'POST', headers };
  if (body !== undefined) init.body = JSON.stringify(body);
  try {
    fetch(apiBase + path, init).catch(() => {});
  } catch {
    // ignored
  }
}

export const warmSpeech = (): void => fireAndForget('/v1/tts/warmup');
export const warmTurn = (voice: boolean): void => fireAndForget('/v1/turn/warm', { voice });
export const postVoiceEvent = (event: string, detail: unknown): void =>
  fireAndForget('/v1/diagnostics/voice-event', { event, detail });
export const postVoiceTiming = (timing: object): void => fireAndForget('/v1/diagnostics/voice-timing', timing);

// Second opinions and task events.

export async function streamSecondOpinion(
  ask: { message_id: string; provider: string },
  onEvent: (event: Json) => void,
  signal?: AbortSignal,
): Promise<void> {
  const { res } = await jsonPost('/v1/second-opinions/stream', { message_id: ask.message_id, provider: ask.provider }, signal);
  await readFrames(await streamBody(res), (frame) => {
    const ev = dataOfFrame(frame);
    if (ev) onEvent(ev);
  });
}

/** Reads a task's events by fetch, resuming after `lastEventId` when one was seen. */
export async function streamTaskEvents(
  task: string | number,
  lastEventId: string | number | null,
  onEvent: (event: Json) => void,
  signal?: AbortSignal,
): Promise<void> {
  const { headers } = authHeaders();
  if (lastEventId !== null && lastEventId !== '') headers.set('Last-Event-ID', String(lastEventId));
  const res = await fetch(`${apiBase}/v1/tasks/${encodeURIComponent(String(task))}/stream`, { headers, signal });
  if (!res.ok || !res.body) throw new Error(String(res.status));
  await readFrames(res.body, (frame) => {
    const ev = dataOfTaskFrame(frame);
    if (ev) onEvent(ev);
  });
}

/** Listens to a task's `task_event`s through the platform's event source; returns the close function. */
export function openTaskEventSource(
  task: string | number,
  onEvent: (event: Json) => void,
  onError?: (e: Event) => void,
): () => void {
  const token = getAuthToken();
  const query = token ? `?token=${encodeURIComponent(token)}` : '';
  const source = new EventSource(`${apiBase}/v1/tasks/${encodeURIComponent(String(task))}/stream${query}`);
  source.addEventListener('task_event', (e) => {
    let data: Json;
    try {
      data = JSON.parse((e as MessageEvent<string>).data) as Json;
    } catch {
      return; // a malformed event carries nothing to act on
    }
    onEvent(data);
  });
  if (onError) source.addEventListener('error', onError);
  return () => source.close();
}
