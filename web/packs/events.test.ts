import { afterEach, describe, expect, it, vi } from 'vitest';
import { chunked, fakeFetch, networkFailure } from '../core/fakeFetch.testkit';
import { followPackEvents, takeFrames } from './events';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('pack event frames', () => {
  it('names each event by its event line, over any type of its own, and skips frames without JSON data', () => {
    const { events, rest } = takeFrames('event: alert\ndata: {"type":"x","id":1}\n\nevent: ping\n\ndata: nope\n\ndata: {"n":2}\n\nevent: par');
    expect(events).toEqual([
      { type: 'alert', id: 1 },
      { type: 'message', n: 2 },
    ]);
    expect(rest).toBe('event: par');
  });
});

describe('reconnecting', () => {
  // The gaps between consecutive connection attempts, in seconds.
  async function gaps(replies: Parameters<typeof fakeFetch>, attempts: number): Promise<number[]> {
    vi.useFakeTimers();
    const fetchFn = fakeFetch(...replies);
    const times: number[] = [];
    fetchFn.mockImplementation(async () => {
      times.push(Date.now());
      const reply = replies.length > 1 ? replies.shift()! : replies[0];
      if (typeof reply === 'function') return reply();
      throw reply;
    });
    const abort = new AbortController();
    const handler = vi.fn();
    const done = followPackEvents('trader', '/v1/trader/events', handler, abort.signal);
    while (times.length < attempts) await vi.advanceTimersByTimeAsync(1000);
    abort.abort();
    await done;
    return times.slice(1).map((t, i) => Math.round((t - times[i]) / 1000));
  }

  it('waits 2, 4, 8, 16, 32 and then 60 s after failures in a row', async () => {
    expect(await gaps([networkFailure()], 8)).toEqual([2, 4, 8, 16, 32, 60, 60]);
  });

  it('comes back 2 s after a clean end, and a good reply starts the back-off over', async () => {
    const ok = chunked(['event: alert\ndata: {"a":1}\n\n']);
    expect(await gaps([networkFailure(), networkFailure(), ok, ok, networkFailure()], 6)).toEqual([2, 4, 2, 2, 4]);
  });
});
