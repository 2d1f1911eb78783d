// Test kit: a fake `fetch` that answers from a script, and reply builders. Used by unit tests only.

import { vi } from 'vitest';

export type Reply = Response | Error | DOMException | (() => Response | Promise<Response>);

export interface FetchCall {
  url: string;
  method: string;
  headers: Headers;
  body: RequestInit['body'];
  init: RequestInit;
}

/** Replaces `fetch`; replies are used in order and the last one repeats. */
export function fakeFetch(...replies: Reply[]) {
  const fn = vi.fn(async (_url: string, _init?: RequestInit): Promise<Response> => {
    const reply = replies.length > 1 ? replies.shift()! : replies[0];
    if (typeof reply === 'function') return reply();
    if (reply instanceof Response) return reply.clone();
    throw reply;
  });
  vi.stubGlobal('fetch', fn);
  return fn;
}

export function callOf(fn: ReturnType<typeof fakeFetch>, index = 0): FetchCall {
  const [url, init = {}] = fn.mock.calls[index];
  return { url, method: init.method ?? 'GET', headers: new Headers(init.headers), body: init.body, init };
}

export const json = (body: unknown, status = 200, headers?: HeadersInit) =>
  new Response(JSON.stringify(body), { status, headers });
export const text = (body: string, status: number) => new Response(body, { status });
export const noContent = () => new Response(null, { status: 204 });

/** A streamed reply delivering the given chunks as they are. */
export function chunked(chunks: string[], status = 200, headers?: HeadersInit): () => Response {
  return () => {
    const encoder = new TextEncoder();
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const c of chunks) controller.enqueue(encoder.encode(c));
        controller.close();
      },
    });
    return new Response(stream, { status, headers });
  };
}

export const networkFailure = () => new TypeError('Failed to fetch');
