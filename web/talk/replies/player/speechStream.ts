// One request for a piece's speech: the bytes of the backend's stream decoded to samples, under a
// time-out that a slow start and a stall both hit.

import type { SpeechTiming } from '../../../core/streams';
import type { Timers } from './audio';
import { PcmDecoder } from './pcm';

export interface PcmReply {
  stream: ReadableStream<Uint8Array>;
  timing: SpeechTiming;
}

export type PcmFetch = (text: string, previousText: string, nextText: string, signal: AbortSignal) => Promise<PcmReply>;

export interface PieceRequest {
  fetchPcm: PcmFetch;
  text: string;
  previous: string;
  next: string;
  controller: AbortController;
  timers: Timers;
  timeoutMs: number;
  /** Re-arm the time-out before every read (a stall limit) instead of once for the whole request. */
  perRead: boolean;
  /** False once the request no longer matters; it then ends silently. */
  isCurrent(): boolean;
  onHeaders?(timing: SpeechTiming): void;
  onSamples(samples: Float32Array): void;
}

export type PieceOutcome = { ok: true } | { ok: false; error: unknown; timedOut: boolean };

/** Races a read against the abort signal, since not every stream ends its pending read on abort. */
function readOrAbort<T>(reader: ReadableStreamDefaultReader<T>, signal: AbortSignal): Promise<ReadableStreamReadResult<T>> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener('abort', onAbort, { once: true });
    reader.read().then(
      (r) => {
        signal.removeEventListener('abort', onAbort);
        resolve(r);
      },
      (e) => {
        signal.removeEventListener('abort', onAbort);
        reject(e);
      },
    );
  });
}

/** Streams one piece; null when it stopped mattering on the way (its late bytes are never handed on). */
export async function requestPiece(req: PieceRequest): Promise<PieceOutcome | null> {
  const { controller, timers } = req;
  let timedOut = false;
  let timer: unknown = null;
  const arm = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(() => {
      timedOut = true;
      controller.abort(new DOMException('The voice took too long', 'TimeoutError'));
    }, req.timeoutMs);
  };
  try {
    arm();
    const reply = await req.fetchPcm(req.text, req.previous, req.next, controller.signal);
    if (!req.isCurrent()) {
      reply.stream.cancel().catch(() => {});
      return null;
    }
    req.onHeaders?.(reply.timing);
    const reader = reply.stream.getReader();
    const decoder = new PcmDecoder();
    try {
      for (;;) {
        if (req.perRead) arm();
        const { done, value } = await readOrAbort(reader, controller.signal);
        if (!req.isCurrent()) return null;
        if (done) return { ok: true };
        const samples = decoder.push(value);
        if (samples.length) req.onSamples(samples);
      }
    } finally {
      reader.cancel().catch(() => {});
    }
  } catch (error) {
    return req.isCurrent() ? { ok: false, error, timedOut } : null;
  } finally {
    if (timer !== null) timers.clearTimeout(timer);
  }
}
