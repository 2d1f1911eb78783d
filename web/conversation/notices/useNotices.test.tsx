import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../../core/native.testkit';
import { EMPTY_DASHBOARD } from '../types';
import type { MainDataApi } from '../screen/useMainData';
import { useNotices } from './useNotices';
import { DraftStore } from '../composer/draftStore';

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

let shown: { title: unknown; body: unknown }[];
let list: unknown[];
let calls: string[];

function fakeMain(over: Record<string, unknown> = {}) {
  const data = {
    online: true,
    loadedOnce: true,
    dashboard: EMPTY_DASHBOARD,
    conversation: { id: 'c1' },
    personalization: {},
    ...over,
  };
  return {
    data,
    dataRef: { current: data },
    update: vi.fn(),
    openConversationById: vi.fn(async () => {}),
    reloadMessages: vi.fn(),
  } as unknown as MainDataApi;
}

function mount(main: MainDataApi) {
  return renderHook(() => useNotices(main, { replying: false, draft: new DraftStore() }));
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  shown = [];
  calls = [];
  list = [{ id: 'n1', kind: 'task_done', title: 'Finished: Report', body: 'Ready to read', read: false, created_at: new Date().toISOString(), conversation_id: 'c2' }];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
      calls.push(key);
      if (key === 'GET /v1/notifications') return json(list);
      return json({});
    }),
  );
  installFakeShell(({ cmd, args }) => {
    if (cmd === 'plugin:notification|notify') shown.push({ title: args.title, body: args.body });
    return { ok: true, value: true };
  });
  vi.spyOn(document, 'hasFocus').mockReturnValue(false);
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('notification poll', () => {
  it('shows a new notification once on the desktop and keeps the list', async () => {
    const { result } = mount(fakeMain());
    await tick(50);
    expect(shown).toEqual([{ title: 'Finished: Report', body: 'Ready to read' }]);
    expect(result.current.unread).toBe(1);
    await tick(15_000);
    expect(calls.filter((c) => c === 'GET /v1/notifications').length).toBe(2);
    expect(shown).toHaveLength(1);
  });

  it('with notifications off shows nothing but still updates the bell', async () => {
    localStorage.setItem('korvi-notifications', 'off');
    const { result } = mount(fakeMain());
    await tick(50);
    expect(shown).toEqual([]);
    expect(result.current.notifications).toHaveLength(1);
  });

  it('polls every 4 s while a task runs', async () => {
    mount(fakeMain({ dashboard: { ...EMPTY_DASHBOARD, tasks: [{ id: 't', status: 'executing' }] } }));
    await tick(50);
    await tick(4000);
    expect(calls.filter((c) => c === 'GET /v1/notifications').length).toBe(2);
  });
});

describe('coming back to the window', () => {
  it.each([
    [9, true],
    [11, false],
  ])('%i minutes after the notification opens its chat: %s', async (minutes, opens) => {
    const main = fakeMain();
    mount(main);
    await tick(50);
    await tick(minutes * 60_000 - 50);
    act(() => void window.dispatchEvent(new Event('focus')));
    await tick(0);
    expect(vi.mocked(main.openConversationById).mock.calls).toEqual(opens ? [['c2']] : []);
    expect(calls.includes('POST /v1/notifications/read')).toBe(opens);
    // The target is used once.
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(vi.mocked(main.openConversationById).mock.calls.length).toBe(opens ? 1 : 0);
  });
});

describe('opening a notification from the panel', () => {
  it.each([
    ['a chat that still exists opens it', { status: 200 }, 'opened', ''],
    ['a chat that is gone says so', { status: 404 }, 'none', "That chat isn't available any more."],
  ])('%s', async (_name, answer, outcome, error) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
        calls.push(key);
        if (key === 'GET /v1/conversations/c2')
          return answer.status === 200 ? json({ id: 'c2', title: 'Report' }) : new Response('{"detail":"gone"}', { status: 404 });
        if (key === 'GET /v1/notifications') return json(list);
        return json({});
      }),
    );
    const main = fakeMain();
    Object.assign(main, { openConversation: vi.fn(async () => {}) });
    const { result } = mount(main);
    await tick(50);
    await act(async () => result.current.open(list[0] as never));
    expect(calls).toContain('POST /v1/notifications/read');
    expect(vi.mocked(main.openConversation).mock.calls.length).toBe(outcome === 'opened' ? 1 : 0);
    if (error) expect(main.update).toHaveBeenCalledWith({ error });
    expect(result.current.notifications[0].read).toBe(true);
  });
});

describe('announcing new mail', () => {
  it.each([
    ['answers "later" by itself 25 s after asking when nothing was sent', false, true],
    ['leaves it to the user who sent a message meanwhile', true, false],
  ])('%s', async (_name, sends, answered) => {
    const bodies: Record<string, unknown>[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
        calls.push(key);
        if (key === 'GET /v1/mail/pending') return json({ announcement: { id: 'm1', quiet: false, age_s: 5 } });
        if (key === 'POST /v1/mail/announcements/m1/ask') return json({ speak: 'You have a new email.' });
        if (key === 'POST /v1/mail/announcements/m1/answer') bodies.push(JSON.parse(String(init.body)));
        return json(key === 'GET /v1/notifications' ? [] : {});
      }),
    );
    const speak = vi.fn();
    const draft = new DraftStore();
    const voice = { talkOn: true, voiceReplies: true, speaking: false, speak };
    const { rerender } = renderHook((replying: boolean) => useNotices(fakeMain(), { replying, draft, voice }), { initialProps: false });
    // The first poll, 3 s in, finds the screen calm and asks.
    await tick(3_000);
    expect(calls.filter((c) => c === 'POST /v1/mail/announcements/m1/ask')).toHaveLength(1);
    expect(speak).toHaveBeenCalledWith('You have a new email.');
    if (sends) {
      rerender(true);
      await tick(0);
    }
    await tick(24_000);
    expect(bodies).toEqual([]);
    await tick(1_000);
    expect(bodies).toEqual(answered ? [{ conversation_id: 'c1', answer: 'later', text: 'timeout' }] : []);
  });
});
