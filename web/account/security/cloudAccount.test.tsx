import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { CloudAccountPanel } from './CloudAccountPanel';
import { EmailPreferencesPanel } from './EmailPreferencesPanel';

vi.mock('../../core/apiTable', () => ({
  api: {
    account: vi.fn(),
    accountAuthOptions: vi.fn(async () => ({ google: true })),
    accountSignIn: vi.fn(async () => ({ auth_url: 'https://cloud.example/signin?t=1' })),
    signinMethods: vi.fn(async () => ({ google: false, has_password: true })),
    emailPrefs: vi.fn(async () => ({ address: 'ada@example.com', verified: true, sending_on: true, categories: {} })),
    saveEmailPrefs: vi.fn(async () => {
      throw new Error('503: The mail service is busy.');
    }),
  },
}));

const mocked = api as unknown as Record<string, ReturnType<typeof vi.fn>>;
const opened: string[] = [];

beforeEach(() => {
  vi.clearAllMocks();
  opened.length = 0;
  vi.stubGlobal('open', (url: string) => opened.push(url));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it.each([
  ['finishes when the account shows as signed in', { signed_in: true, email: 'ada@example.com', name: 'Ada' }, 'ada@example.com'],
  ['shows the problem the cloud reported', { signed_in: false, signin_problem: 'That account is closed.' }, 'That account is closed.'],
])('browser sign-in %s', async (_name, finished, shown) => {
  vi.useFakeTimers();
  mocked.account.mockResolvedValueOnce({ signed_in: false }).mockResolvedValueOnce({ signed_in: false }).mockResolvedValue(finished);
  const onChanged = vi.fn();
  render(<CloudAccountPanel onChanged={onChanged} />);
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
  await act(async () => {});
  expect(mocked.accountSignIn).toHaveBeenCalledWith('google');
  expect(opened).toEqual(['https://cloud.example/signin?t=1']);
  expect(screen.getByRole('button', { name: 'Waiting for the browser…' })).toHaveProperty('disabled', true);
  expect(screen.queryByRole('button', { name: 'Continue with Google' })).toBeNull();
  await act(async () => vi.advanceTimersByTimeAsync(4_000));
  expect(screen.getByText(shown)).toBeTruthy();
  expect(onChanged).toHaveBeenCalledTimes(finished.signed_in ? 1 : 0);
});

it('puts an e-mail switch back where it was when its save fails', async () => {
  render(<EmailPreferencesPanel />);
  await act(async () => {});
  const tips = screen.getByRole('switch', { name: 'Tips and guides emails' });
  expect(tips.getAttribute('aria-checked')).toBe('false');
  fireEvent.click(tips);
  expect(tips.getAttribute('aria-checked')).toBe('true');
  await act(async () => {});
  expect(mocked.saveEmailPrefs).toHaveBeenCalledWith({ tips: true });
  expect(tips.getAttribute('aria-checked')).toBe('false');
  expect(screen.getByRole('alert').textContent).toBe("The mail service is busy. Couldn't save that. Your choice is back to what it was.");
});

it('reads the account again when the shell says a sign-in finished', async () => {
  mocked.account.mockResolvedValueOnce({ signed_in: false }).mockResolvedValue({ signed_in: true, email: 'ada@example.com' });
  render(<CloudAccountPanel />);
  await act(async () => {});
  expect(screen.getByRole('button', { name: 'Sign in with your browser' })).toBeTruthy();
  await act(async () => void window.dispatchEvent(new Event('korvi-signed-in')));
  expect(screen.getByText('ada@example.com')).toBeTruthy();
});
