import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PendingApproval, pendingApprovalFor, type PendingApprovalRecord } from './PendingApproval';

const tasks = [
  { id: 't1', conversation_id: 'c1' },
  { id: 't2', conversation_id: 'c2' },
];

describe('pending approval of the open chat', () => {
  afterEach(cleanup);

  it.each<[string, PendingApprovalRecord[], string | null]>([
    ['one of this chat is shown', [{ id: 'a1', task_id: 't1' }], 'a1'],
    ['one of another chat is not', [{ id: 'a1', task_id: 't2' }], null],
    ['an interruption is not', [{ id: 'a1', task_id: 't1', kind: 'user_interrupt' }], null],
    ['a pause of the computer-control session is not', [{ id: 'a1', conversation_id: 'c1', action_type: 'user_interrupt' }], null],
    ['one that a card in the messages carries is not', [{ id: 'shown', task_id: 't1' }], null],
    ['a social post whose card the reply leaves out still is', [{ id: 'post', task_id: 't1', tool: 'social_post' }], 'post'],
  ])('%s', (_name, approvals, id) => {
    const cards = [
      { type: 'approval', approval_id: 'shown' },
      { type: 'approval', approval_id: 'post', tool: 'social_post' },
    ];
    const messages = [{ id: 'm', role: 'assistant' as const, cards }];
    expect(pendingApprovalFor(approvals, tasks, 'c1', messages)?.id ?? null).toBe(id);
  });

  it.each([
    ['computer control with an app', 'computer_control', { _always_app: 'Notes' }, ['Allow once', 'Always allow for Notes', 'Deny']],
    ['computer control without one', 'computer_control', {}, ['Allow once', 'Deny']],
    ['another tool', 'files_write', {}, ['Review & Approve', 'Deny']],
  ])('offers the buttons for %s', (_name, tool, details, labels) => {
    const onDecide = vi.fn();
    render(<PendingApproval approval={{ id: 'a1', tool, payload: { details } }} onDecide={onDecide} />);
    expect(screen.getAllByRole('button').slice(1).map((b) => b.textContent?.trim())).toEqual(labels);
    fireEvent.click(screen.getByText(labels[0], { exact: false }));
    expect(onDecide).toHaveBeenCalledWith('a1', { decision: 'approved' });
  });
});
