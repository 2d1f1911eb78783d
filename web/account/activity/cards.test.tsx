import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { statusError } from '../../core/apiErrors';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { ConnectOfferCard, MacPermissionCard, ReminderCalendarCard } from './cards';
import { offersRelaunch, retryVerdict } from './rules';
import { PERMISSION_TEXT } from './texts';

vi.mock('../../core/apiTable', () => ({
  api: {
    retryAfterPermission: vi.fn(),
    openMacPane: vi.fn(),
    appleSwitch: vi.fn(),
    appleMessagesReading: vi.fn(),
    setReminderCalendar: vi.fn(),
  },
}));
vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}), relaunchApp: vi.fn(() => true) }));

const mocked = api as unknown as Record<string, ReturnType<typeof vi.fn>>;
const settle = () => act(async () => {});
const tick = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

/** Collects what the cards dispatch as window events. */
function events(name: string) {
  const seen: unknown[] = [];
  const on = (e: Event) => seen.push((e as CustomEvent).detail);
  beforeAll(() => window.addEventListener(name, on));
  beforeEach(() => void (seen.length = 0));
  afterAll(() => window.removeEventListener(name, on));
  return seen;
}

beforeEach(() => {
  vi.clearAllMocks();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('permission retry answers', () => {
  it.each([
    ['started', { reply: { started: true, missing: [] } }, 'started'],
    ['still missing a pane', { reply: { started: false, missing: ['Screen Recording'] } }, 'missing'],
    ['nothing listed yet', { reply: { started: false } }, 'waiting'],
    ['task already failed', { reply: { started: false, missing: ['Accessibility'], status: 'failed' } }, 'ended'],
    ['task cancelled', { reply: { started: false, status: 'cancelled' } }, 'ended'],
    ['task not found', { error: statusError(404, '{"detail":"No such task"}') }, 'ended'],
    ['task gone', { error: statusError(410, '{"detail":"That task has ended."}') }, 'ended'],
    ['backend hiccup', { error: statusError(500, '{"detail":"oops"}') }, 'waiting'],
    ['no answer at all', { error: new TypeError('Load failed') }, 'waiting'],
  ] as const)('%s', (_name, outcome, verdict) => {
    expect(retryVerdict(outcome)).toBe(verdict);
  });

  it.each([
    [undefined, ['Screen Recording'], true],
    [undefined, ['Accessibility'], false],
    [false, ['Screen Recording'], false],
    [true, ['Accessibility'], true],
  ])('relaunch offered with can_relaunch %s and %j: %s', (can, missing, offered) => {
    expect(offersRelaunch(can, missing)).toBe(offered);
  });
});

describe('MacPermissionCard', () => {
  const card = { type: 'mac_permission', task_id: 't1', missing: ['Screen Recording'], why: { 'Screen Recording': 'to see the page' }, steps: ['Open it', 'Switch Korvi on'] };

  it('stops retrying once the task is gone', async () => {
    mocked.retryAfterPermission.mockRejectedValue(statusError(410, '{"detail":"That task has ended."}'));
    render(<MacPermissionCard card={card} />);
    await tick(2000);
    await settle();
    expect(mocked.retryAfterPermission).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe(PERMISSION_TEXT.ended);
    await tick(10_000);
    expect(mocked.retryAfterPermission).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('relaunch-korvi')).toBeNull();
  });

  it('keeps retrying through failures and takes the start once when two answers come late', async () => {
    const answers: Array<(v: unknown) => void> = [];
    mocked.retryAfterPermission.mockRejectedValueOnce(statusError(500, '{"detail":"busy"}'));
    mocked.retryAfterPermission.mockImplementation(() => new Promise((r) => answers.push(r)));
    render(<MacPermissionCard card={card} />);
    await tick(2000);
    await tick(2000);
    await tick(2000);
    expect(answers).toHaveLength(2);
    await act(async () => {
      answers[0]({ started: true, missing: [] });
      answers[1]({ started: true, missing: [] });
    });
    expect(screen.getByRole('status').textContent).toBe(PERMISSION_TEXT.started);
    await tick(10_000);
    expect(mocked.retryAfterPermission).toHaveBeenCalledTimes(3);
  });

  it('clears a pane error when a retry still lists a missing pane', async () => {
    mocked.openMacPane.mockRejectedValue(statusError(500, '{"detail":"Could not open it"}'));
    mocked.retryAfterPermission.mockResolvedValue({ started: false, missing: ['Screen Recording'] });
    render(<MacPermissionCard card={card} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open Screen Recording settings' }));
    await settle();
    expect(screen.getByText('Could not open it')).toBeTruthy();
    await tick(2000);
    await settle();
    expect(screen.queryByText('Could not open it')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe(PERMISSION_TEXT.waiting);
  });
});

describe('ConnectOfferCard', () => {
  const sent = events('korvi-send');
  const opened = events('korvi-open-settings');
  const offer = (option: Record<string, unknown>, original = '  ') => ({ type: 'connect_offer', title: 'Korvi needs an app', original, options: [option] });

  it('asks the question again once an app is on, or asks to go ahead when there was none', async () => {
    mocked.appleSwitch.mockResolvedValue({ message: null });
    render(<ConnectOfferCard card={offer({ kind: 'apple_app', app: 'reminders', label: 'Turn on Reminders' })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Turn on Reminders' }));
    await settle();
    expect(mocked.appleSwitch).toHaveBeenCalledWith('reminders', true);
    expect(sent).toEqual(["Okay, that's on now. Please go ahead."]);
    expect(screen.getByRole('status').textContent).toBe('Turn on Reminders. Asking again…');
    expect((screen.getByRole('button', { name: 'Turn on Reminders' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows why an app could not be switched on and sends nothing', async () => {
    mocked.appleSwitch.mockResolvedValue({ message: 'Mail needs permission first.' });
    render(<ConnectOfferCard card={offer({ kind: 'apple_app', app: 'mail', label: 'Turn on Mail' }, 'Any mail from Dana?')} />);
    fireEvent.click(screen.getByRole('button', { name: 'Turn on Mail' }));
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Mail needs permission first.');
    expect(sent).toEqual([]);
  });

  it.each([
    ['https://example.com/help', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['mailto:someone@example.com', false],
  ])('reading messages without disk access opens %s only when it is a web address', async (url, opens) => {
    mocked.appleMessagesReading.mockResolvedValue({ needs_fda: true, steps: ['Open it.', 'Turn Korvi on.'], url });
    render(<ConnectOfferCard card={offer({ kind: 'messages_reading', label: 'Allow reading' })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Allow reading' }));
    await settle();
    expect(screen.getByRole('status').textContent).toBe('Reading messages needs Full Disk Access. Open it. Turn Korvi on.');
    expect(vi.mocked(openLink).mock.calls).toEqual(opens ? [[url]] : []);
    expect(sent).toEqual([]);
  });

  it('sends other services to the connectors tab', async () => {
    render(<ConnectOfferCard card={offer({ kind: 'service', label: 'Connect Slack', service: 'Slack' }, 'What did Sam say?')} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Slack' }));
    await settle();
    expect(opened).toEqual(['connectors']);
    expect(screen.getByRole('status').textContent).toBe('Finish connecting Slack in Settings → Connectors, then ask again.');
  });
});

describe('ReminderCalendarCard', () => {
  const sent = events('korvi-send');
  const card = { type: 'reminder_calendar', title: 'Dentist', calendars: ['apple', 'google'] };

  it('asks Korvi to add the reminder to the chosen calendar', async () => {
    render(<ReminderCalendarCard card={card} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add to Google Calendar' }));
    expect(sent).toEqual(['Please add that reminder, “Dentist”, to my Google Calendar too.']);
    expect(screen.getByRole('status').textContent).toBe('Asking Korvi to add it…');
  });

  it('sends nothing and stays open when the always choice cannot be saved', async () => {
    mocked.setReminderCalendar.mockRejectedValue(statusError(500, '{"detail":"no"}'));
    render(<ReminderCalendarCard card={card} />);
    fireEvent.click(screen.getByRole('button', { name: 'Always add reminders to Apple Calendar' }));
    await settle();
    expect(mocked.setReminderCalendar).toHaveBeenCalledWith('apple');
    expect(sent).toEqual([]);
    expect(screen.getByRole('button', { name: 'Add to Apple Calendar' })).toBeTruthy();
  });

  it('hides for good after Don’t ask again is saved', async () => {
    mocked.setReminderCalendar.mockResolvedValue({ choice: 'never' });
    const { container } = render(<ReminderCalendarCard card={card} />);
    fireEvent.click(screen.getByRole('button', { name: 'Don’t ask again' }));
    await settle();
    expect(mocked.setReminderCalendar).toHaveBeenCalledWith('never');
    expect(container.innerHTML).toBe('');
  });
});
