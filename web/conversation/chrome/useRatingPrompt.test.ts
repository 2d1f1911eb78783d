import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../types';
import { type RatingChat, type RatingInputs, useRatingPrompt } from './useRatingPrompt';

const MIN = 60_000;
const START = Date.parse('2026-03-02T09:00:00Z');

function fakeApi(state: { eligible?: boolean; asked?: boolean; last_prompt_at?: number } = {}) {
  return {
    ratingState: vi.fn(async () => ({ eligible: true, asked: false, last_prompt_at: null, ...state })),
    ratingShown: vi.fn(async () => null),
    ratingSend: vi.fn(async () => null),
    ratingDismiss: vi.fn(async () => null),
  };
}

/** A finished chat: n questions and m replies, the last one `agoMs` before now. */
function turns(users: number, replies: number, agoMs = 0): ChatMessage[] {
  const out: ChatMessage[] = [];
  const at = Date.now() - agoMs;
  for (let i = 0; i < Math.max(users, replies); i++) {
    if (i < users) out.push({ id: `u${i}`, role: 'user', content: `q${i}`, created_at: new Date(at - 1000).toISOString() });
    if (i < replies) out.push({ id: `a${i}`, role: 'assistant', content: `a${i}`, created_at: new Date(at).toISOString() });
  }
  return out;
}

const chat = (id: string, extra: Partial<RatingChat> = {}): RatingChat => ({
  id,
  title: `Chat ${id}`,
  private: false,
  created: '2026-01-01T00:00:00Z',
  branched: false,
  ...extra,
});

function setup(first: Partial<RatingInputs>, api = fakeApi()) {
  const base: RatingInputs = {
    chat: chat('c1'),
    messages: [],
    busy: false,
    talking: false,
    speaking: false,
    approval: false,
    privateOpen: false,
    api,
  };
  const hook = renderHook((p: RatingInputs) => useRatingPrompt(p), { initialProps: { ...base, ...first } });
  return { hook, api, rerender: (next: Partial<RatingInputs>) => hook.rerender({ ...base, ...first, ...next }) };
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => vi.useRealTimers());

describe('the rating prompt', () => {
  it('asks after ten quiet minutes, and counts as asked only after two seconds up', async () => {
    const { hook, api } = setup({ messages: turns(2, 2) });
    await wait(10 * MIN - 1000);
    expect(hook.result.current.card).toBeNull();
    await wait(2000);
    expect(hook.result.current.card).toEqual({ chatId: 'c1' });
    await wait(1999);
    expect(api.ratingShown).not.toHaveBeenCalled();
    await wait(1);
    expect(api.ratingShown).toHaveBeenCalledWith('c1');
  });

  it.each([
    ['2 questions and 1 reply', { messages: turns(2, 1, 20 * MIN) }],
    ['a private chat', { messages: turns(3, 3, 20 * MIN), chat: chat('c1', { private: true }) }],
    ['a branch with no new question', { messages: turns(3, 3, 20 * MIN), chat: chat('c1', { branched: true, created: '2027-01-01T00:00:00Z' }) }],
    ['a reply still due', { messages: turns(3, 2, 20 * MIN) }],
    ['an approval waiting', { messages: turns(2, 2, 20 * MIN), approval: true }],
    ['Korvi speaking', { messages: turns(2, 2, 20 * MIN), speaking: true }],
  ])('never asks with %s', async (_name, inputs) => {
    const { hook } = setup(inputs);
    await wait(60 * MIN);
    expect(hook.result.current.card).toBeNull();
  });

  it('leaves a chat the backend calls ineligible or asked', async () => {
    for (const state of [{ eligible: false }, { asked: true }]) {
      const { hook } = setup({ messages: turns(2, 2, 20 * MIN) }, fakeApi(state));
      await wait(5 * MIN);
      expect(hook.result.current.card).toBeNull();
      hook.unmount();
    }
  });

  it('waits out thirty minutes since the last prompt', async () => {
    const { hook } = setup({ messages: turns(2, 2, 20 * MIN) }, fakeApi({ last_prompt_at: START - 20 * MIN }));
    await wait(1000);
    expect(hook.result.current.card).toBeNull();
    await wait(10 * MIN - 2000);
    expect(hook.result.current.card).toBeNull();
    await wait(2000);
    expect(hook.result.current.card).toEqual({ chatId: 'c1' });
  });

  it('brings a card closed within two seconds back, and not one dismissed', async () => {
    const { hook, api } = setup({ messages: turns(2, 2, 20 * MIN) });
    await wait(500);
    expect(hook.result.current.card).not.toBeNull();
    act(() => hook.result.current.close());
    await wait(500);
    expect(hook.result.current.card).not.toBeNull();
    expect(api.ratingShown).not.toHaveBeenCalled();
    act(() => hook.result.current.dismiss());
    expect(api.ratingShown).toHaveBeenCalledTimes(1);
    expect(api.ratingDismiss).toHaveBeenCalledWith('c1');
    await wait(60 * MIN);
    expect(hook.result.current.card).toBeNull();
  });

  it('asks about a finished chat 700 ms after switching to an empty one, with its title', async () => {
    const { hook, rerender } = setup({ messages: turns(2, 2, 1 * MIN) });
    rerender({ chat: chat('c2'), messages: [] });
    await wait(699);
    expect(hook.result.current.card).toBeNull();
    await wait(1);
    expect(hook.result.current.card).toEqual({ chatId: 'c1', title: 'Chat c1' });
    // The card about the other chat goes once the open chat gets messages.
    rerender({ chat: chat('c2'), messages: turns(1, 0) });
    expect(hook.result.current.card).toBeNull();
  });

  it('sends a failed answer once more after thirty seconds, then reports it', async () => {
    const api = fakeApi();
    api.ratingSend.mockRejectedValue(new Error('offline'));
    const { hook } = setup({ messages: turns(2, 2, 20 * MIN) }, api);
    await wait(500);
    act(() => hook.result.current.answer({ rating: 'up', reasons: [], comment: '' }));
    await wait(29_999);
    expect(api.ratingSend).toHaveBeenCalledTimes(1);
    expect(hook.result.current.failed).toBe(false);
    await wait(1);
    expect(api.ratingSend).toHaveBeenCalledTimes(2);
    expect(hook.result.current.failed).toBe(true);
    expect(api.ratingShown).toHaveBeenCalledTimes(1);
  });

  it('never lets the retry of an earlier answer overwrite a later one', async () => {
    const api = fakeApi();
    api.ratingSend.mockRejectedValueOnce(new Error('offline'));
    const { hook } = setup({ messages: turns(2, 2, 20 * MIN) }, api);
    await wait(500);
    act(() => hook.result.current.answer({ rating: 'down', reasons: [], comment: '' }));
    await wait(1000);
    act(() => hook.result.current.answer({ rating: 'down', reasons: ['slow'], comment: 'Took ages' }));
    await wait(60_000);
    const last = api.ratingSend.mock.calls[api.ratingSend.mock.calls.length - 1] as unknown[];
    expect(last.slice(1)).toEqual(['down', ['slow'], 'Took ages']);
    expect(hook.result.current.failed).toBe(false);
  });
});
