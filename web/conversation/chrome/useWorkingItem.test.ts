import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useWorkingItem } from './useWorkingItem';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** A backend whose working record the test changes; the calls are recorded as "METHOD path". */
function backend(working: () => Response) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.split('?')[0];
      calls.push(`${init.method ?? 'GET'} ${path}${init.body ? ` ${String(init.body)}` : ''}`);
      if (path === '/v1/cloud-activity-stop') return json({});
      return working();
    }),
  );
  return calls;
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const FILM = { kind: 'film', id: 'f1', title: 'Making your film', stop: { method: 'POST', path: '/v1/films/f1/stop' } };

describe('the chat working item', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('names what Korvi is working on and stops it through its own path', async () => {
    let record: unknown = FILM;
    const calls = backend(() => json({ status: 200, data: { working: record } }));
    const { result } = renderHook(() => useWorkingItem('c 1', 0));
    await tick(0);
    expect(calls[0]).toBe('GET /v1/cloud-activity/conversations/c%201/working');
    expect(result.current.item).toEqual({ kind: 'film', id: 'f1', title: 'Making your film', stop: { method: 'POST', path: '/v1/films/f1/stop' } });

    record = null;
    await act(() => result.current.stop());
    expect(calls.slice(-2)).toEqual(['POST /v1/cloud-activity-stop {"path":"/v1/films/f1/stop"}', 'GET /v1/cloud-activity/conversations/c%201/working']);
    expect(result.current.item).toBeNull();
    expect(result.current.stopping).toBe(false);
  });

  it('stops asking for a chat whose record was refused, and asks again for the next chat', async () => {
    let status = 403;
    const calls = backend(() => json({ status, data: { working: FILM, kind: 'signed_out' } }));
    const { result, rerender } = renderHook(({ id }) => useWorkingItem(id, 0), { initialProps: { id: 'c1' } });
    await tick(0);
    await tick(12_000);
    expect(calls).toEqual(['GET /v1/cloud-activity/conversations/c1/working']);
    expect(result.current.item).toBeNull();

    status = 200;
    rerender({ id: 'c2' });
    await tick(4_000);
    expect(calls.slice(1)).toEqual(['GET /v1/cloud-activity/conversations/c2/working', 'GET /v1/cloud-activity/conversations/c2/working']);
    expect(result.current.item?.title).toBe('Making your film');
  });
});
