import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { lastUsedText, passwordChangeProblem, passwordChangedSentence, signedOutSentence, sixDigits, sortPlaces } from './rules';
import { SecurityPanel } from './SecurityPanel';
import { waitForSignIn } from './signInWait';
import { TwoStepPanel } from './TwoStepPanel';

vi.mock('../../core/apiTable', () => ({
  api: {
    twoStepStatus: vi.fn(async () => ({ signed_in: true, available: true, enabled: false, backup_left: 0 })),
    twoStepStart: vi.fn(async () => ({ qr_svg: '<svg/>', secret: 'ABCDEF' })),
    twoStepConfirm: vi.fn(async () => ({ backup_codes: ['aaaa-bbbb', 'cccc-dddd'] })),
    securityPlaces: vi.fn(async () => ({ signed_in: true, places: [{ id: 'p1', kind: 'mac', current: true }], web_unavailable: false })),
    securityPassword: vi.fn(async () => ({ signed_out_elsewhere: 1, web_reached: true })),
  },
}));

const settle = () => act(async () => {});
const mocked = api as unknown as Record<string, ReturnType<typeof vi.fn>>;

beforeEach(() => vi.clearAllMocks());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('browser sign-in wait', () => {
  it('gives up after ten minutes when the browser never finishes, reading the account every two seconds', async () => {
    vi.useFakeTimers();
    const fetchAccount = vi.fn(async () => ({ signed_in: false }));
    const done = vi.fn();
    waitForSignIn(fetchAccount, done);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(fetchAccount).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(9 * 60_000);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(done).toHaveBeenCalledWith({ problem: "The sign-in wasn't finished in the browser. Try again from here." });
    const reads = fetchAccount.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchAccount.mock.calls.length).toBe(reads);
  });

  it.each([
    ['signed in', [{ signed_in: true, email: 'a@b.c' }], { account: { signed_in: true, email: 'a@b.c' } }],
    ['a reported problem, trimmed', [{ signed_in: false, signin_problem: '  Not allowed. ' }], { problem: 'Not allowed.' }],
    ['a failed read tried again', [new Error('503: down'), { signed_in: true }], { account: { signed_in: true } }],
  ])('ends on %s', async (_name, replies, outcome) => {
    vi.useFakeTimers();
    const queue = [...replies];
    const done = vi.fn();
    waitForSignIn(async () => {
      const next = queue.shift();
      if (next instanceof Error) throw next;
      return next as object;
    }, done);
    await vi.advanceTimersByTimeAsync(2_000 * replies.length);
    expect(done).toHaveBeenCalledWith(outcome);
  });

  it('stops at once when cancelled', async () => {
    vi.useFakeTimers();
    const fetchAccount = vi.fn(async () => ({ signed_in: true }));
    const done = vi.fn();
    waitForSignIn(fetchAccount, done)();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchAccount).not.toHaveBeenCalled();
    expect(done).not.toHaveBeenCalled();
  });
});

describe('security rules', () => {
  it.each([
    [0, 'No other places were signed in.', 'Your password is changed.'],
    [1, 'Signed out 1 other place.', 'Your password is changed. 1 other place was signed out.'],
    [3, 'Signed out 3 other places.', 'Your password is changed. 3 other places were signed out.'],
  ])('%i places signed out', (n, revoked, changed) => {
    expect(signedOutSentence(n)).toBe(revoked);
    expect(passwordChangedSentence(n)).toBe(changed);
  });

  it.each([
    ['', 'long-enough-1', 'long-enough-1', 'Type your current password.'],
    ['old', 'nine-char', 'nine-char', 'Please use a password of at least 10 characters.'],
    ['old', 'long-enough-1', 'long-enough-2', "The two new passwords don't match."],
    ['old', 'long-enough-1', 'long-enough-1', null],
  ])('password change %#', (current, next, again, problem) => {
    expect(passwordChangeProblem(current, next, again)).toBe(problem);
  });

  it.each([
    ['12 34 56', '123456'],
    ['123456', '123456'],
    ['12345', null],
    ['12a456', null],
    ['1234567', null],
  ])('one-time code %j', (typed, code) => expect(sixDigits(typed)).toBe(code));

  it('puts this device first, then the most recently used, never-seen places last', () => {
    const places = [
      { id: 'never', last_seen_at: null },
      { id: 'old', last_seen_at: 100 },
      { id: 'here', current: true, last_seen_at: 50 },
      { id: 'new', last_seen_at: 200 },
    ];
    expect(sortPlaces(places).map((p) => p.id)).toEqual(['here', 'new', 'old', 'never']);
  });

  it.each([
    [null, 'Last used a while ago'],
    [-30, 'Last used just now'],
    [90, 'Last used just now'],
    [150, 'Last used 3 minutes ago'],
    [3_600, 'Last used 1 hour ago'],
    [5 * 3_600, 'Last used 5 hours ago'],
    [72 * 3_600, 'Last used 3 days ago'],
  ])('last used %s seconds ago', (ago, text) => {
    const now = 1_700_000_000_000;
    expect(lastUsedText(ago === null ? null : now / 1000 - ago, now)).toBe(text);
  });
});

describe('two-step set-up', () => {
  const openSetup = async () => {
    render(<TwoStepPanel />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Turn on two-step sign-in' }));
    await settle();
  };

  it.each(['12345', '12a456'])('refuses %j without a request', async (typed) => {
    await openSetup();
    fireEvent.change(screen.getByLabelText('Six-digit code from the app'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Turn on' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Type the six-digit code.');
    expect(mocked.twoStepConfirm).not.toHaveBeenCalled();
  });

  it('accepts a code typed in groups and shows the backup codes once', async () => {
    await openSetup();
    const img = screen.getByAltText('QR code for your authenticator app') as HTMLImageElement;
    expect(img.src).toBe(`data:image/svg+xml;charset=utf-8,${encodeURIComponent('<svg/>')}`);
    fireEvent.change(screen.getByLabelText('Six-digit code from the app'), { target: { value: '12 34 56' } });
    fireEvent.click(screen.getByRole('button', { name: 'Turn on' }));
    await settle();
    expect(mocked.twoStepConfirm).toHaveBeenCalledWith('123456');
    expect(screen.getByText('cccc-dddd')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'I saved them' }));
    expect(screen.queryByText('cccc-dddd')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Two-step sign-in is on.');
  });
});

describe('password change', () => {
  const fill = (current: string, next: string, again: string) => {
    fireEvent.change(screen.getByLabelText('Current password'), { target: { value: current } });
    fireEvent.change(screen.getByLabelText('New password'), { target: { value: next } });
    fireEvent.change(screen.getByLabelText('New password again'), { target: { value: again } });
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
  };

  it('refuses a nine-character password before sending', async () => {
    render(<SecurityPanel />);
    await settle();
    fill('current-pass', 'nine-char', 'nine-char');
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Please use a password of at least 10 characters.');
    expect(mocked.securityPassword).not.toHaveBeenCalled();
  });

  it('keeps the password out of web storage and the console', async () => {
    const secret = 'hunter2-but-longer';
    const spies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((k) => vi.spyOn(console, k));
    render(<SecurityPanel />);
    await settle();
    fill('my-current-one', secret, secret);
    await settle();
    expect(mocked.securityPassword).toHaveBeenCalledWith('my-current-one', secret);
    expect(screen.getByRole('status').textContent).toBe('Your password is changed. 1 other place was signed out.');
    for (const store of [localStorage, sessionStorage])
      for (let i = 0; i < store.length; i++) expect(store.getItem(store.key(i)!)).not.toContain(secret);
    for (const spy of spies) for (const call of spy.mock.calls) expect(JSON.stringify(call)).not.toContain(secret);
    expect((screen.getByLabelText('New password') as HTMLInputElement).value).toBe('');
  });
});
