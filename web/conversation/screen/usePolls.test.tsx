import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMainData } from './useMainData';
import { usePolls } from './usePolls';

// A backend that can be taken down and brought back; every request is counted by its path.
function engine() {
  const state = { up: false, asked: new Map<string, number>() };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
      state.asked.set(key, (state.asked.get(key) ?? 0) + 1);
      if (!state.up) throw new TypeError('Load failed');
      const body = key === 'GET /health' ? { status: 'ok' } : key === 'GET /v1/context' ? { project: { id: 'p1' } } : [];
      return new Response(JSON.stringify(body), { status: 200 });
    }),
  );
  return { ...state, set: (up: boolean) => void (state.up = up), count: (key: string) => state.asked.get(key) ?? 0 };
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the connection to the engine', () => {
  it('comes back on its own when the engine does, and at once on Retry', async () => {
    const be = engine();
    const { result } = renderHook(() => {
      const main = useMainData({ effect: () => {}, focusComposer: () => {} });
      return { main, polls: usePolls(main, false) };
    });
    await wait(300);
    expect(result.current.main.data.online).toBe(false);

    // Back while the screen still starts: the next health check finds it and a full load follows.
    be.set(true);
    await wait(300);
    expect(result.current.main.data.online).toBe(true);
    const loads = be.count('GET /v1/context');
    expect(loads).toBeGreaterThan(0);

    // Gone again, then back: the regular checks notice both.
    be.set(false);
    await wait(6000);
    expect(result.current.main.data.online).toBe(false);
    be.set(true);
    await wait(2000);
    expect(result.current.main.data.online).toBe(true);
    expect(be.count('GET /v1/context')).toBeGreaterThan(loads);

    // Retry asks now rather than at the next tick.
    be.set(false);
    await wait(6000);
    expect(result.current.main.data.online).toBe(false);
    be.set(true);
    const checks = be.count('GET /health');
    act(() => result.current.polls.reconnect());
    await wait(10);
    expect(be.count('GET /health')).toBe(checks + 1);
    expect(result.current.main.data.online).toBe(true);
  });
});

describe('presence for the voice', () => {
  it('is said once online, then on focus at most every five minutes', async () => {
    const be = engine();
    be.set(true);
    renderHook(() => usePolls(useMainData({ effect: () => {}, focusComposer: () => {} }), false));
    await wait(300);
    expect(be.count('POST /v1/voice/here')).toBe(1);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(be.count('POST /v1/voice/here')).toBe(1);
    await wait(5 * 60_000);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(be.count('POST /v1/voice/here')).toBe(2);
  });
});
