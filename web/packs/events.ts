// Each switched-on pack's server-sent events, read over fetch so the bearer token can go along,
// reconnecting with a back-off while the stream keeps failing.

import { useEffect, useRef } from 'react';
import { apiBase, getAuthToken } from '../core/api';
import { packRegistry, type PackRegistry } from './registry';
import type { Pack } from './types';

export const FIRST_DELAY_MS = 2000;
export const LONGEST_DELAY_MS = 60_000;

export type PackEventHandler = (packId: string, event: Record<string, unknown>) => void;

/** Splits complete frames off `buffer`; returns the events found and what is left. */
export function takeFrames(buffer: string): { events: Record<string, unknown>[]; rest: string } {
  const events: Record<string, unknown>[] = [];
  let rest = buffer;
  for (let end = rest.indexOf('\n\n'); end >= 0; end = rest.indexOf('\n\n')) {
    const lines = rest.slice(0, end).split('\n');
    rest = rest.slice(end + 2);
    const name = lines.find((l) => l.startsWith('event: '))?.slice(7) ?? 'message';
    const data = lines.find((l) => l.startsWith('data: '))?.slice(6);
    if (data === undefined) continue;
    try {
      const parsed: unknown = JSON.parse(data);
      const fields = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : { value: parsed };
      events.push({ ...fields, type: name });
    } catch {
      // Data that is not JSON is skipped.
    }
  }
  return { events, rest };
}

const pause = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      resolve();
    });
  });

/** Reads one pack's stream until `signal` aborts. */
export async function followPackEvents(packId: string, path: string, handler: PackEventHandler, signal: AbortSignal): Promise<void> {
  let delay = FIRST_DELAY_MS;
  while (!signal.aborted) {
    try {
      const token = getAuthToken();
      const res = await fetch(apiBase + path, token ? { headers: { Authorization: `Bearer ${token}` }, signal } : { signal });
      if (!res.ok || !res.body) throw new Error(`stream ${res.status}`);
      delay = FIRST_DELAY_MS;
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        const { events, rest } = takeFrames(buffer + decoder.decode(value, { stream: true }));
        buffer = rest;
        for (const e of events) handler(packId, e);
      }
    } catch {
      // Failures are quiet: the loop waits and tries again.
    }
    if (signal.aborted) return;
    await pause(delay, signal);
    delay = Math.min(delay * 2, LONGEST_DELAY_MS);
  }
}

export function usePackEvents(packs: Pack[], enabled: boolean, handler: PackEventHandler, registry: PackRegistry = packRegistry) {
  const streams = packs
    .filter((p) => p.enabled && registry[p.id]?.events)
    .map((p) => `${p.id}\n${registry[p.id].events}`)
    .join('\t');
  const handlerRef = useLatest(handler);
  useEffect(() => {
    if (!enabled || !streams) return;
    const abort = new AbortController();
    for (const entry of streams.split('\t')) {
      const [id, path] = entry.split('\n');
      void followPackEvents(id, path, (packId, e) => handlerRef.current(packId, e), abort.signal);
    }
    return () => abort.abort();
  }, [streams, enabled, handlerRef]);
}

function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
