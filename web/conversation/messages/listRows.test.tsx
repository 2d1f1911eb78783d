import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ChatMessages, type ChatMessagesProps } from './ChatMessages';
import type { Message } from './types';

const chat: Message[] = [
  { id: 'm1', role: 'user', content: 'Plan the trip' },
  { id: 'm2', role: 'assistant', content: 'Here is a plan.' },
];

function show(extra: Partial<ChatMessagesProps>) {
  const props: ChatMessagesProps = {
    messages: chat,
    files: [],
    userName: 'Ann',
    showModel: true,
    privateChat: false,
    replyRunning: false,
    onRetry: () => {},
    onTryAgain: () => {},
    decideApproval: async () => {},
    cardCallbacks: {},
    ...extra,
  };
  return render(<ChatMessages {...props} />).container;
}

afterEach(cleanup);

describe('the rows around the messages', () => {
  it('says Korvi is working while a reply has drawn nothing yet', () => {
    show({ messages: [...chat, { id: 'streaming-1', role: 'assistant', content: '' }], replyRunning: true });
    expect(screen.getByTestId('working-row').textContent).toBe(' Korvi is working…');
  });

  it('puts the progress rows of running tasks after the messages, before the working row', () => {
    const container = show({
      messages: [...chat, { id: 'streaming-1', role: 'assistant', content: '' }],
      replyRunning: true,
      progressRows: <p data-testid="progress-row" />,
    });
    const order = [...container.querySelectorAll('[data-message-id="m2"], [data-testid="progress-row"], [data-testid="working-row"]')];
    expect(order.map((e) => e.getAttribute('data-testid') ?? 'm2')).toEqual(['m2', 'progress-row', 'working-row']);
  });

  it('shows an upload as a card with its progress', () => {
    show({ upload: { title: 'Uploading your file', line: 'Uploading plan.pdf… 40%' } });
    const card = screen.getByTestId('upload-card');
    expect(card.textContent).toContain('Uploading your file');
    expect(card.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow')).toBe('40');
  });

  it.each([
    ['after the message the summary runs through', 'm1', ['m1', 'divider', 'm2']],
    ['above the list when that message is not loaded', '', ['divider', 'm1', 'm2']],
  ])('places the summary divider %s', (_name, afterId, order) => {
    const container = show({ summary: { afterId, node: <p data-testid="divider" /> } });
    const seen = [...container.querySelectorAll('[data-message-id], [data-testid="divider"]')].map((e) => e.getAttribute('data-message-id') ?? 'divider');
    expect(seen).toEqual(order);
  });
});
