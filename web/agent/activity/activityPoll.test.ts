import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudActivityPoll, type Envelope, PAGE_LIMIT, retryDelay } from './activityPoll';
import type { CloudActivity } from './types';

const step = (id: number, over: Record<string, unknown> = {}) => ({ id, key: `k${id}`, run: { kind: 'agent', id: 'r1' }, kind: 'read', status: 'done', ...over });
const ok = (events: unknown[], runs: unknown[] = [], groups = {}): Envelope => ({ status: 200, data: { events, runs, groups } });

/** A source whose replies the test queues; each call records its `after`. */
function source(replies: (() => Promise<Envelope>)[]) {
  const asked: number[] = [];
  const jobs = vi.fn(async (): Promise<Envelope> => ({ status: 200, data: { jobs: [{ key: 'j', status: 'running', run: { kind: 'agent', id: 'r1' } }] } }));
  return {
    asked,
    jobs,
    activity: vi.fn(async (after: number) => {
      asked.push(after);
      const next = replies.shift();
      return next ? next() : ok([]);
    }),
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe('the cloud activity poll', () => {
  let published: CloudActivity[];
  beforeEach(() => {
    vi.useFakeTimers();
    published = [];
  });
  afterEach(() => vi.useRealTimers());

  it('merges steps by identity, keeps the newest and asks only for newer ones', async () => {
    const src = source([
      async () => ok([step(1), step(2), { id: 'x', key: 'bad', run: {} }, { id: 9, run: { kind: 'agent', id: 'r1' } }], [{ kind: 'agent', id: 'r1', status: 'working' }]),
      async () => ok([step(3, { key: 'k1', status: 'failed' }), step(1, { key: 'k2', title: 'stale' })], [{ kind: 'agent', id: 'r1', status: 'done' }]),
    ]);
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await flush();
    await vi.advanceTimersByTimeAsync(3000);
    expect(src.asked).toEqual([0, 2]);
    expect(poll.current().events.map((s) => [s.key, s.id, s.status])).toEqual([
      ['k1', 3, 'failed'],
      ['k2', 2, 'done'],
    ]);
    // The run is done: nothing more is asked until the next refresh.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(src.asked).toHaveLength(2);
  });

  it('fetches once more when a refresh comes while a fetch is in flight', async () => {
    let answer!: (e: Envelope) => void;
    const src = source([() => new Promise<Envelope>((r) => (answer = r)), async () => ok([step(5)], [{ kind: 'agent', id: 'r1', status: 'working' }])]);
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    poll.refresh();
    answer(ok([]));
    await flush();
    expect(src.asked).toEqual([0, 0]);
    expect(poll.current().runs[0]?.status).toBe('working');
  });

  it('asks again at once when a reply carries a full page of steps', async () => {
    const page = Array.from({ length: PAGE_LIMIT }, (_, i) => step(i + 1));
    const src = source([async () => ok(page), async () => ok([step(PAGE_LIMIT + 1)])]);
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await flush();
    expect(src.asked).toEqual([0, PAGE_LIMIT]);
    expect(poll.current().events).toHaveLength(PAGE_LIMIT + 1);
  });

  it('backs off 3, 6, 12, 24, 30 s on transient refusals and stops after ten; a refresh starts again', async () => {
    const src = source([]);
    src.activity.mockImplementation(async (after: number) => {
      src.asked.push(after);
      return { status: 503, data: { kind: 'busy' } };
    });
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await flush();
    const gaps: number[] = [];
    for (let waited = 0, seen = 1; waited < 400_000; waited += 1000) {
      await vi.advanceTimersByTimeAsync(1000);
      if (src.asked.length > seen) {
        gaps.push(waited + 1000);
        seen = src.asked.length;
        waited = -1000;
      }
    }
    expect(gaps.map((ms) => ms / 1000)).toEqual([3, 6, 12, 24, 30, 30, 30, 30, 30]);
    expect(src.asked).toHaveLength(10);
    poll.refresh();
    await flush();
    expect(src.asked).toHaveLength(11);
  });

  it.each([
    ['a refusal of another kind', async () => ({ status: 403, data: { kind: 'signed_out' } })],
    ['a 404', async () => Promise.reject(new Error('404: No such conversation'))],
    ['a 410', async () => Promise.reject(new Error('410: Gone'))],
  ])('stops on %s', async (_name, reply) => {
    const src = source([]);
    src.activity.mockImplementation(async (after: number) => {
      src.asked.push(after);
      return reply();
    });
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(src.asked).toHaveLength(1);
  });

  it('retries network failures and lists background jobs only while a step runs in the background', async () => {
    const src = source([() => Promise.reject(new TypeError('Load failed')), async () => ok([step(1)]), async () => ok([step(2, { background: true })])]);
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await vi.advanceTimersByTimeAsync(3000);
    expect(src.jobs).not.toHaveBeenCalled();
    expect(published).toHaveLength(1);
    poll.refresh();
    await flush();
    expect(poll.current().jobs).toHaveLength(1);
  });

  it('publishes nothing when nothing changed', async () => {
    const src = source([]);
    src.activity.mockImplementation(async () => ok([step(1)], [{ kind: 'agent', id: 'r1', status: 'working' }]));
    const poll = new CloudActivityPoll(src, (a) => published.push(a));
    poll.refresh();
    await vi.advanceTimersByTimeAsync(9000);
    expect(src.activity).toHaveBeenCalledTimes(4);
    expect(published).toHaveLength(1);
  });

  it('waits at most 30 s', () => {
    expect([1, 2, 3, 4, 5, 9, 10].map(retryDelay)).toEqual([3000, 6000, 12000, 24000, 30000, 30000, null]);
  });
});
