import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ChatMessages, type ChatMessagesProps } from './ChatMessages';
import { liveReply } from './liveReply';
import type { Message } from './types';
import { type Range, layoutOf, nextWindow, rowsIn, spacerChunks, tailRows } from './windowing';


const chat = (n: number): Message[] =>
  Array.from({ length: n }, (_, i) => ({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', content: `Message number ${i}` }) as Message);

function show(messages: Message[], slots: ChatMessagesProps['slots'] = {}) {
  const props: ChatMessagesProps = {
    messages,
    files: [],
    userName: 'Ann',
    showModel: true,
    privateChat: false,
    replyRunning: false,
    onRetry: () => {},
    onTryAgain: () => {},
    decideApproval: async () => {},
    cardCallbacks: {},
    slots,
  };
  return render(<ChatMessages {...props} />);
}

const rowIds = (c: HTMLElement) => [...c.querySelectorAll('.message-row')].map((r) => r.getAttribute('data-message-id'));

describe('a long chat', () => {
  afterEach(() => {
    cleanup();
    liveReply.set(null, '');
  });

  it('draws the rows at its end and stands in for the rest, which keeps its text for find-in-page', () => {
    const { container } = show(chat(1000));
    const ids = rowIds(container);
    expect(ids.length).toBeGreaterThan(5);
    expect(ids.length).toBeLessThan(120);
    expect(ids[ids.length - 1]).toBe('m999');
    expect(ids).not.toContain('m0');
    expect(container.querySelector('.message-spacer')).not.toBeNull();
  });

  it('draws every row of a short chat, as before', () => {
    const { container } = show(chat(12));
    expect(rowIds(container)).toEqual(chat(12).map((m) => m.id));
    expect(container.querySelector('.message-spacer')).toBeNull();
  });

  it('redraws only the streaming row when its text grows', () => {
    const drawn = new Map<string, number>();
    const replyLine = (m: Message) => {
      drawn.set(m.id, (drawn.get(m.id) ?? 0) + 1);
      return null;
    };
    const messages = [...chat(6), { id: 'streaming-1', role: 'assistant', content: 'First' } as Message];
    const { container } = show(messages, { replyLine });
    act(() => liveReply.set('streaming-1', 'First words'));
    const before = new Map(drawn);
    act(() => liveReply.set('streaming-1', 'First words of a **longer** reply'));
    const row = container.querySelector('[data-message-id="streaming-1"]');
    expect(row?.querySelector('strong')?.textContent).toBe('longer');
    for (const m of chat(6)) expect(drawn.get(m.id)).toBe(before.get(m.id));
  });
});

describe('the window of rows', () => {
  const heights = [100, 100, 100, 100, 100, 100];
  const { tops, total } = layoutOf(heights, 10);

  it('lays rows out with their gaps', () => {
    expect(tops).toEqual([0, 110, 220, 330, 440, 550]);
    expect(total).toBe(650);
  });

  it.each<[string, number, number, Range]>([
    ['the top band', 0, 150, { start: 0, end: 2 }],
    ['a band in the middle', 215, 335, { start: 2, end: 4 }],
    ['past the end', 700, 800, { start: 5, end: 6 }],
  ])('finds the rows of %s', (_name, top, bottom, expected) => {
    expect(rowsIn(tops, heights, top, bottom)).toEqual(expected);
  });

  it('fills the view from the end', () => {
    expect(tailRows(heights, 10, 250)).toEqual({ start: 3, end: 6 });
  });

  it('keeps the window while it covers the view, and moves it with its margins otherwise', () => {
    const current = { start: 2, end: 6 };
    expect(nextWindow(current, { start: 3, end: 5 }, { start: 1, end: 6 }, 6)).toBe(current);
    expect(nextWindow(current, { start: 0, end: 2 }, { start: 0, end: 3 }, 6)).toEqual({ start: 0, end: 3 });
  });

  it('gives spacer pieces the height of their rows, the gap after the last left to the list', () => {
    const messages = chat(6);
    const chunks = spacerChunks(messages, heights, 10, 0, 6);
    expect(chunks.reduce((sum, c) => sum + c.height, 0)).toBe(total);
    expect(chunks[0].text).toContain('Message number 5');
  });
});
