import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createProgressPoller, type ProgressRow } from './progressPoller';

const row = (id: string, state: string): ProgressRow => ({ id, state, title: id });

/** A backend whose task states the test sets; it records each request's ids. */
function backend(states: Record<string, string>) {
  const asked: string[][] = [];
  let hold: Promise<void> | null = null;
  const fetchRows = vi.fn(async (ids: string[]) => {
    asked.push(ids);
    if (hold) await hold;
    return { tasks: ids.filter((id) => id in states).map((id) => row(id, states[id])) };
  });
  return { asked, fetchRows, holdNext: (p: Promise<void>) => (hold = p), release: () => (hold = null) };
}

describe('the page-wide progress poller', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('serves overlapping cards with one request every 2 s and stops when nothing is pending', async () => {
    const states: Record<string, string> = { a: 'working', b: 'waiting', c: 'done' };
    const b = backend(states);
    const poller = createProgressPoller(b.fetchRows);
    const seen: string[] = [];
    poller.subscribe(['a', 'b'], () => seen.push('one'));
    poller.subscribe(['b', 'c'], () => seen.push('two'));
    await vi.advanceTimersByTimeAsync(0);
    const first = poller.requests();
    await vi.advanceTimersByTimeAsync(6000);
    expect(poller.requests() - first).toBe(3);
    expect(b.asked.at(-1)).toEqual(['a', 'b', 'c']);
    expect(seen).toContain('two');

    states.a = 'done';
    states.b = 'failed';
    await vi.advanceTimersByTimeAsync(2000);
    const settled = poller.requests();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(poller.requests()).toBe(settled);
    expect(poller.rows().get('b')?.state).toBe('failed');
  });

  it('keeps a poke that comes during a fetch and asks once more', async () => {
    const b = backend({ a: 'done' });
    const poller = createProgressPoller(b.fetchRows);
    let open!: () => void;
    b.holdNext(new Promise<void>((r) => (open = r)));
    poller.subscribe(['a'], () => {});
    expect(poller.inFlight()).toBe(true);
    poller.poke();
    poller.poke();
    b.release();
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(poller.requests()).toBe(2);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(poller.requests()).toBe(2);
  });

  it.each([
    ['the tasks are gone', () => Promise.reject(new Error('404: No such task')), 1],
    ['the reply leaves the task out', async () => ({ tasks: [] }), 1],
  ])('stops polling when %s', async (_name, reply, count) => {
    const fetchRows = vi.fn(reply);
    const poller = createProgressPoller(fetchRows);
    poller.subscribe(['x'], () => {});
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fetchRows).toHaveBeenCalledTimes(count);
  });

  it('forgets a working task that disappears, and stops', async () => {
    const states: Record<string, string> = { a: 'working' };
    const b = backend(states);
    const poller = createProgressPoller(b.fetchRows);
    poller.subscribe(['a'], () => {});
    await vi.advanceTimersByTimeAsync(2000);
    delete states.a;
    await vi.advanceTimersByTimeAsync(2000);
    const gone = poller.requests();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(poller.requests()).toBe(gone);
    expect(poller.rows().has('a')).toBe(false);
  });

  it('retries a failed fetch while a watched task has no row yet, and stops with the last card', async () => {
    const fetchRows = vi.fn(() => Promise.reject(new TypeError('Load failed')));
    const poller = createProgressPoller(fetchRows);
    const off = poller.subscribe(['x'], () => {});
    await vi.advanceTimersByTimeAsync(4000);
    expect(fetchRows).toHaveBeenCalledTimes(3);
    off();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchRows).toHaveBeenCalledTimes(3);
  });
});
