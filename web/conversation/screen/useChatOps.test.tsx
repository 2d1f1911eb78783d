import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { STILL_STOPPING, useChatOps } from './useChatOps';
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

describe('deleting chats while the cloud works in them', () => {
  it.each([
    ['cloud', { status: 200, data: { working: { kind: 'film', id: 'w1' } } }, STILL_STOPPING],
    ['cloud', { status: 200, data: { working: null } }, ''],
    ['cloud', { status: 404 }, ''],
    ['local', { status: 200, data: { working: { kind: 'film', id: 'w1' } } }, ''],
  ])('in AI mode %s with the record %j the notice reads %j', async (mode, working, notice) => {
    const asked: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
        asked.push(key);
        if (key.startsWith('GET /v1/cloud-activity/conversations/')) return json(working);
        if (key === 'DELETE /v1/conversations/c1') return json({});
        return json({ detail: 'offline' }, 503);
      }),
    );
    const { result } = renderHook(() => {
      const main = useMainData({ effect: () => {}, focusComposer: () => {} });
      return { main, ops: useChatOps(main) };
    });
    act(() => result.current.main.update({ aiMode: mode }));
    await act(() => result.current.ops.remove(['c1']));
    expect(asked.filter((k) => k.startsWith('GET /v1/cloud-activity/'))).toEqual(
      mode === 'cloud' ? ['GET /v1/cloud-activity/conversations/c1/working'] : [],
    );
    expect(result.current.main.data.notice).toBe(notice);
  });
});
