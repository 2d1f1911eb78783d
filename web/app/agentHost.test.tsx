import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { cardRoute, MessageCard } from '../conversation/messages';
import './agentHost';

afterEach(cleanup);

describe('agent cards in the chat', () => {
  it.each(['file', 'files', 'task_failed', 'task_progress', 'file_set'])('%s is drawn by its renderer', (type) => {
    expect(cardRoute({ type })).toBe('feature');
  });

  it('draws a failed task instead of the hidden placeholder', () => {
    render(<MessageCard card={{ type: 'task_failed', task_id: 't1', title: 'Poster', reason: 'The printer was busy.', can_retry: true }} messageId="m1" conversationId="c1" index={0} />);
    expect(screen.queryByTestId('card-placeholder')).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain('The printer was busy.');
    screen.getByRole('button', { name: 'Try again' });
  });
});
