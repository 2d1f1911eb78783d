import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../types';
import { updateWork, useUpdateResume } from './updateHost';

const idle = { talk: false, speaking: false, listening: false };

describe('the work the update banner waits for', () => {
  it.each([
    ['nothing going on', { replying: false, tasks: [{ status: 'done' }], talk: idle, typing: false }, [false, false, false, false]],
    ['a reply', { replying: true, tasks: [], talk: idle, typing: false }, [true, false, false, false]],
    ['a task waiting for approval', { replying: false, tasks: [{ status: 'awaiting_approval' }], talk: idle, typing: false }, [false, true, false, false]],
    ['Korvi speaking', { replying: false, tasks: [], talk: { ...idle, speaking: true }, typing: false }, [false, false, true, false]],
    ['a draft', { replying: false, tasks: [], talk: idle, typing: true }, [false, false, false, true]],
  ])('%s', (_what, state, flags) => {
    const w = updateWork(state);
    expect([w.replying, w.taskRunning, w.talkActive, w.typing]).toEqual(flags);
  });
});

describe('coming back after a restart', () => {
  const chat = (id: string) => ({ id, title: id }) as Conversation;

  function mount(conversations: Conversation[]) {
    const setDraft = vi.fn();
    const open = vi.fn();
    const hook = renderHook((p: { loaded: boolean; list: Conversation[] }) =>
      useUpdateResume({ loaded: p.loaded, conversations: p.list, openId: 'c-new', setDraft, open }),
    { initialProps: { loaded: false, list: [] as Conversation[] } });
    return { hook, setDraft, open, load: () => hook.rerender({ loaded: true, list: conversations }) };
  }

  it('puts the draft back at once and reopens the chat once the list shows it', () => {
    const m = mount([chat('c-new'), chat('c-old')]);
    act(() => m.hook.result.current({ conversationId: 'c-old', draft: 'half a thought' }));
    expect(m.setDraft).toHaveBeenCalledWith('half a thought');
    expect(m.open).not.toHaveBeenCalled();
    m.load();
    expect(m.open).toHaveBeenCalledWith(chat('c-old'));
    m.load();
    expect(m.open).toHaveBeenCalledTimes(1);
  });

  it('leaves the screen as it is when the chat is no longer in the list', () => {
    const m = mount([chat('c-new')]);
    act(() => m.hook.result.current({ conversationId: 'c-gone', draft: '' }));
    m.load();
    expect(m.open).not.toHaveBeenCalled();
    expect(m.setDraft).not.toHaveBeenCalled();
  });
});
