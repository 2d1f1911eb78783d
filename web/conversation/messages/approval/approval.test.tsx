import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../../core/apiTable';
import { ApprovalCard } from './ApprovalCard';
import { approvalView, buttonLabels, stateLine } from './approvalView';
import { MemoryNote } from '../MemoryNote';

vi.mock('../../../core/apiTable', () => ({ api: { approvalState: vi.fn(), undoMemory: vi.fn() } }));
const approvalState = vi.mocked(api.approvalState);
const undoMemory = vi.mocked(api.undoMemory);

const flush = () => act(async () => {});
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('approval card state poll', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    approvalState.mockReset();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const card = { type: 'approval', approval_id: 'ap1', tool: 'calendar_create', title: 'Add the dentist' };
  const show = () => render(<ApprovalCard card={card} onDecide={async () => {}} />);

  it('retries every 4.5 s while polls fail', async () => {
    approvalState.mockRejectedValue(new Error('500: boom'));
    show();
    await flush();
    expect(approvalState).toHaveBeenCalledTimes(1);
    await advance(4499);
    expect(approvalState).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(approvalState).toHaveBeenCalledTimes(2);
    await advance(4500);
    expect(approvalState).toHaveBeenCalledTimes(3);
  });

  it('polls every 1.5 s until the state is final, then stops and drops the buttons', async () => {
    approvalState
      .mockResolvedValueOnce({ state: 'waiting', label: 'Waiting for your approval' })
      .mockResolvedValueOnce({ state: 'sent', label: 'Sent' });
    show();
    await flush();
    expect(screen.getByText('Approve')).toBeTruthy();
    await advance(1500);
    expect(screen.getByRole('status').textContent).toBe('Sent');
    expect(screen.queryByText('Approve')).toBeNull();
    await advance(60_000);
    expect(approvalState).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a 404 is final', () => approvalState.mockRejectedValue(new Error('404: Not found')), false],
    ['unmounting stops the poll', () => approvalState.mockResolvedValue({ state: 'waiting', label: 'Waiting' }), true],
  ])('%s', async (_name, arrange, unmount) => {
    arrange();
    const view = show();
    await flush();
    if (unmount) view.unmount();
    else expect(screen.queryByText('Approve')).toBeNull();
    await advance(60_000);
    expect(approvalState).toHaveBeenCalledTimes(1);
  });
});

describe('approval card texts', () => {
  it('shows an e-mail without a subject with its note and send buttons', () => {
    const view = approvalView({ type: 'approval', tool: 'gmail_send', title: 'Reply to Ann', details: { to: 'ann@example.com', subject: '', body: 'Hi Ann', asks: 'first', cc: '' } });
    expect(view.lead).toBe('Reply to an email');
    expect(view.summary).toBeNull();
    expect(view.rows.map((r) => [r.label, r.value])).toEqual([
      ['To', 'ann@example.com'],
      ['Subject', '(no subject)'],
      ['Message', 'Hi Ann'],
    ]);
    expect(view.rows[1].note).toBe("There's no subject. Send it as it is, or cancel and tell Korvi what to write.");
    expect(buttonLabels('gmail_send')).toEqual({ yes: 'Send', no: 'Cancel' });
  });

  it.each([
    [{ title: 'Forward the invoice', details: { to: 'a@b.c', subject: 'Invoice' } }, 'Forward an email'],
    [{ title: '  Book a table  ', details: { where: 'Rome', start_time: '8pm' } }, 'Book a table'],
    [{ details: {} }, 'Korvi needs your OK'],
  ])('leads with the right line for %o', (fields, lead) => {
    expect(approvalView({ type: 'approval', ...fields }).lead).toBe(lead);
  });

  it('labels other members, turning underscores into blanks', () => {
    const view = approvalView({ type: 'approval', summary: 'Books it', details: { where: 'Rome', start_time: '8pm', note: '' } });
    expect(view.summary).toBe('Books it');
    expect(view.rows.map((r) => r.label)).toEqual(['Where', 'Start time']);
  });

  it.each([
    [{ state: 'failed', label: 'Failed', reason: 'Mailbox full...' }, 'Failed: Mailbox full.'],
    [{ state: 'failed', label: 'Failed' }, 'Failed.'],
    [{ state: 'not_sent', label: 'Not sent', reason: 'You said no.' }, 'Not sent. You said no.'],
    [{ state: 'not_sent', label: 'Not sent' }, 'Not sent.'],
    [{ state: 'waiting', label: 'Waiting for your approval' }, 'Waiting for your approval'],
  ])('states %o as %s', (state, line) => {
    expect(stateLine(state)).toBe(line);
  });
});

describe('memory note', () => {
  it('keeps the fact that could not be forgotten and says so', async () => {
    undoMemory.mockReset();
    undoMemory.mockResolvedValueOnce({}).mockRejectedValueOnce(new Error('500: no'));
    const changed = vi.fn();
    const card = { type: 'memory_saved', memories: [{ id: 'm1', content: 'Likes tea' }, { id: 'm2', content: 'Lives in Oslo' }, { id: 'm3', content: 'Old', undone: true }] };
    render(<MemoryNote card={card} messageId="msg" onChanged={changed} />);
    expect(screen.getByText(/Saved 2 things to memory/)).toBeTruthy();
    fireEvent.click(screen.getByText('Undo'));
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe("One fact couldn't be forgotten just now. Try Undo again.");
    expect(screen.getByText(/Saved to memory: Lives in Oslo/)).toBeTruthy();
    expect(changed).toHaveBeenCalledTimes(1);
  });
});
