import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useChatOps } from './useChatOps';
import { useMainData } from './useMainData';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('stopping an agent run', () => {
  it.each([
    ['the backend refuses', 500, 'Could not stop the agent run'],
    ['it stops', 200, ''],
  ])('says so when %s, after the screen is loaded again', async (_what, status, error) => {
    const calls: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
        calls.push(key);
        if (key === 'POST /v1/tasks/t1/stop') return json(status === 200 ? {} : { detail: 'boom' }, status);
        return json({ detail: 'offline' }, 503);
      }),
    );
    const { result } = renderHook(() => {
      const main = useMainData({ effect: () => {}, focusComposer: () => {} });
      return { main, ops: useChatOps(main) };
    });
    await act(() => result.current.ops.stopAgentRun('t1'));
    expect(calls[0]).toBe('POST /v1/tasks/t1/stop');
    if (error) expect(result.current.main.data.error).toBe(error);
    else expect(result.current.main.data.error).not.toBe('Could not stop the agent run');
  });
});
