import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { screenForReport, setCurrentScreen } from '../../core/usage';
import { BugReportForm } from './BugReportForm';
import { FeedbackDraftCard, SelfTestEstimateCard } from './cards';
import { FeedbackForm } from './FeedbackForm';
import { costText, counterText, countsLine, durationText, previewText, requestDate, sendable } from './rules';

vi.mock('../../core/apiTable', () => ({
  api: {
    emailPrefs: vi.fn(async () => ({ verified: true })),
    sendFeedback: vi.fn(async () => ({ id: 'fb1' })),
    bugContext: vi.fn(),
    runDiagnostics: vi.fn(async () => ({ status: 'started' })),
  },
}));

const mocked = api as unknown as Record<string, ReturnType<typeof vi.fn>>;
const settle = () => act(async () => {});
const DETAILS = { app: 'linux', version: '1.2.3', system: 'Linux', talk_mode: 'Talk off', screen: 'chat', error_codes: [], time: 'now' };

/** A details fetch the test answers when it chooses. */
function heldDetails() {
  let answer: (v: unknown) => void = () => {};
  mocked.bugContext.mockImplementationOnce(() => new Promise((r) => (answer = r)));
  return (v: unknown) => act(async () => answer(v));
}

beforeEach(() => {
  vi.clearAllMocks();
  mocked.emailPrefs.mockImplementation(async () => ({ verified: true }));
});
afterEach(cleanup);

describe('message rules', () => {
  it.each([
    [2_000, '0 characters left', false, true],
    [2_001, '1 too many characters', true, false],
    [2_200, '200 too many characters', true, false],
    [10, '1,990 characters left', false, true],
  ])('%i characters', (n, text, over, canSend) => {
    expect(counterText('x'.repeat(n))).toEqual({ text, over });
    expect(sendable('x'.repeat(n))).toBe(canSend);
  });

  it.each([' ', '\n\t  '])('blank-only %j cannot be sent', (blank) => expect(sendable(blank)).toBe(false));

  it('cuts a long preview to 139 characters and an ellipsis, collapsing white space', () => {
    expect(previewText(`a  b\n${'c'.repeat(200)}`)).toBe(`a b ${'c'.repeat(135)}…`);
    expect(previewText('x'.repeat(140))).toBe('x'.repeat(140));
  });

  it.each([
    [20, 'Today'],
    [25, 'Yesterday'],
  ])('a request %i hours old reads %s', (hours, text) => {
    const now = Date.UTC(2026, 5, 10, 12);
    expect(requestDate((now - hours * 3_600_000) / 1000, now)).toBe(text);
  });

  it.each([
    [{ pass: 5, needs_you: 1, fail: 0 }, '5 passed · 1 needs you · 0 failed'],
    [{ pass: 2, fail: 1, warning: 2, skipped: 3, not_connected: 3 }, '2 passed · 0 need you · 1 failed · 2 warnings · 3 not connected'],
    [{ pass: 1, coming_soon: 1, skipped: 4, not_connected: 1 }, '1 passed · 0 need you · 0 failed · 1 coming soon · 1 not connected · 3 skipped'],
  ])('self-test counts %#', (counts, line) => expect(countsLine(counts)).toBe(line));

  it.each([
    [59.6, '60 s'],
    [61, '1 min 1 s'],
    [-3, '0 s'],
  ])('self-test duration %s', (s, text) => expect(durationText(s)).toBe(text));

  it.each([
    [0, '$0.00'],
    [undefined, '$0.00'],
    [0.004, 'under $0.01'],
    [1.5, '$1.50'],
  ])('self-test cost %s', (c, text) => expect(costText(c)).toBe(text));
});

describe('feedback form', () => {
  it('hides the e-mail tick for an unverified address and never asks to be e-mailed', async () => {
    mocked.emailPrefs.mockImplementation(async () => ({ verified: false }));
    render(<FeedbackForm />);
    await settle();
    expect(screen.queryByLabelText('You can email me about this')).toBeNull();
    fireEvent.change(screen.getByLabelText('Your message'), { target: { value: '  Dark mode please  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await settle();
    expect(mocked.sendFeedback).toHaveBeenCalledWith({ type: 'feature', message: 'Dark mode please', can_email: false });
    expect(screen.getByText('Thanks, we got it.')).toBeTruthy();
  });
});

describe('bug report details', () => {
  const typeMessage = () => fireEvent.change(screen.getByLabelText('What happened?'), { target: { value: 'It froze' } });
  const detailsSwitch = () => screen.getByRole('switch', { name: 'Include technical details to help fix this' });
  const sendButton = () => screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;

  it('ignores details that arrive after they were switched off', async () => {
    const answer = heldDetails();
    render(<BugReportForm />);
    await settle();
    typeMessage();
    fireEvent.click(detailsSwitch());
    expect(sendButton().disabled).toBe(true);
    fireEvent.click(detailsSwitch());
    await answer({ diagnostics: DETAILS });
    expect(screen.queryByRole('region', { name: 'Technical details that will be sent' })).toBeNull();
    fireEvent.click(sendButton());
    await settle();
    expect(mocked.sendFeedback.mock.calls[0][0]).not.toHaveProperty('diagnostics');
  });

  it('needs the details before sending while they are on, and sends them as shown', async () => {
    const answer = heldDetails();
    render(<BugReportForm />);
    await settle();
    typeMessage();
    fireEvent.click(detailsSwitch());
    expect(screen.getByText('Getting the details…')).toBeTruthy();
    expect(sendButton().disabled).toBe(true);
    await answer({ diagnostics: DETAILS });
    const region = screen.getByRole('region', { name: 'Technical details that will be sent' });
    expect(region.textContent).toContain('Recent error codesnone');
    expect(region.textContent).toContain('AppLinux app');
    fireEvent.click(sendButton());
    await settle();
    expect(mocked.sendFeedback.mock.calls[0][0]).toMatchObject({ type: 'bug', message: 'It froze', diagnostics: DETAILS });
  });

  it('keeps Send off after a failed details fetch until the details are switched off', async () => {
    mocked.bugContext.mockImplementationOnce(async () => {
      throw new Error('503: Diagnostics are unavailable');
    });
    render(<BugReportForm />);
    await settle();
    typeMessage();
    fireEvent.click(detailsSwitch());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Diagnostics are unavailable');
    expect(sendButton().disabled).toBe(true);
    fireEvent.click(detailsSwitch());
    expect(sendButton().disabled).toBe(false);
  });

  it.each(['send', 'close'])('releases the frozen screen after %s', async (how) => {
    setCurrentScreen('tasks');
    const view = render(<BugReportForm />);
    await settle();
    setCurrentScreen('schedules');
    expect(screenForReport()).toBe('tasks');
    if (how === 'send') {
      typeMessage();
      fireEvent.click(sendButton());
      await settle();
      expect(screen.getByText('Thanks, we got it.')).toBeTruthy();
    } else view.unmount();
    expect(screenForReport()).toBe('schedules');
    setCurrentScreen('chat');
  });
});

describe('chat cards', () => {
  it.each([
    ['bug', 'Bug report draft', 'What happened?'],
    ['broken', 'Feedback draft', 'Your message'],
  ])('a %s draft opens the matching form with the message filled in', async (kind, group, box) => {
    render(<FeedbackDraftCard card={{ type: 'feedback_draft', kind, message: 'The app froze' }} />);
    await settle();
    const draft = screen.getByRole('group', { name: group });
    expect((screen.getByLabelText(box) as HTMLTextAreaElement).value).toBe('The app froze');
    expect(draft.textContent).toContain('Nothing is sent until you press Send.');
    expect(mocked.sendFeedback).not.toHaveBeenCalled();
  });

  it('starts the full self-test for its own card and then asks for the chat again', async () => {
    const onStarted = vi.fn();
    render(<SelfTestEstimateCard card={{ estimate: 'about 3 minutes', cap_usd: 0.5, conversation_id: 'c1' }} messageId="m1" index={2} onStarted={onStarted} />);
    fireEvent.click(screen.getByRole('button', { name: 'Start (up to $0.50)' }));
    await settle();
    expect(mocked.runDiagnostics).toHaveBeenCalledWith('full', { conversation_id: 'c1', message_id: 'm1', card_index: 2 });
    expect(onStarted).toHaveBeenCalled();
  });
});
