import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/apiTable';
import { AccountSection } from './AccountSection';
import { ProfilePhotoRow } from './ProfilePhotoRow';
import { SignInScreen } from './SignInScreen';
import type { RootOps } from './root';

type Handler = (body: unknown) => Response | Promise<Response>;
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

/** A fake backend: "METHOD /path" to a handler; the calls are recorded in order. */
function backend(routes: Record<string, Handler>) {
  const calls: { key: string; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${url.split('?')[0]}`;
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : init.body;
      calls.push({ key, body });
      const handler = routes[key];
      return handler ? handler(body) : json({ detail: 'Not here' }, 404);
    }),
  );
  return { calls, count: (key: string) => calls.filter((c) => c.key === key).length };
}

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  vi.spyOn(window, 'open').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('sign-in screen', () => {
  const start = () => json({ ticket: 'tk1', auth_url: 'http://127.0.0.1:8000/signin?ticket=tk1', state: 'pending' });

  it('waits for the browser, asks to keep the chats, and hands over the token', async () => {
    let reply: unknown = { state: 'pending', problem: 'Allow pop-ups.' };
    const be = backend({
      'GET /v1/auth/korvi/info': () => json({ google: false, notice: 'You were signed out.' }),
      'POST /v1/auth/korvi/start': start,
      'POST /v1/auth/korvi/poll': () => json(reply),
      'POST /v1/auth/korvi/confirm': () => json({ state: 'open', token: 'sess-1' }),
    });
    const authenticated = vi.fn();
    render(<SignInScreen authenticated={authenticated} />);
    await tick(0);
    expect(screen.getByTestId('signed-out-notice').textContent).toBe('You were signed out.');

    fireEvent.click(screen.getByTestId('korvi-log-in'));
    await tick(0);
    expect(localStorage.getItem('korvi-ai-notice-at-signin')).toBe('1');
    expect(window.open).toHaveBeenCalledWith('http://127.0.0.1:8000/signin?ticket=tk1', '_blank', 'noopener,noreferrer');
    expect(screen.getByTestId('korvi-log-in').textContent).toBe('Waiting for the browser…');
    expect(screen.queryByTestId('signed-out-notice')).toBeNull();

    await tick(2000);
    expect(screen.getByTestId('sign-in-waiting').textContent).toBe('Allow pop-ups.');
    reply = { state: 'confirm', local_email: 'old@x', account_email: 'new@y' };
    await act(async () => void window.dispatchEvent(new Event('focus')));
    await tick(0);
    expect(screen.getByTestId('confirm-card').textContent).toContain('This computer already has chats from old@x. Keep them with this account (new@y)?');
    // The confirm card stops nothing: polling goes on until the user answers.
    const polls = be.count('POST /v1/auth/korvi/poll');
    await tick(2000);
    expect(be.count('POST /v1/auth/korvi/poll')).toBe(polls + 1);

    fireEvent.click(screen.getByText('Keep them with this account'));
    await tick(0);
    expect(be.calls.find((c) => c.key === 'POST /v1/auth/korvi/confirm')?.body).toEqual({ ticket: 'tk1', keep: true });
    expect(localStorage.getItem('korvi-auth-token')).toBe('sess-1');
    expect(authenticated).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a failed start shows its reason without the status', { 'POST /v1/auth/korvi/start': () => json({ detail: 'Not available here.' }, 400) }, 'sign-in-error', 'Not available here.'],
    [
      'a ticket that ends shows the stop banner and offers the buttons again',
      { 'POST /v1/auth/korvi/start': start, 'POST /v1/auth/korvi/poll': () => json({ state: 'failed' }) },
      'sign-in-stopped',
      "That didn't finish. Try again.",
    ],
  ])('%s', async (_name, routes, testId, text) => {
    backend({ 'GET /v1/auth/korvi/info': () => json({}), ...routes });
    render(<SignInScreen authenticated={vi.fn()} />);
    fireEvent.click(screen.getByTestId('korvi-log-in'));
    await tick(0);
    await tick(2000);
    expect(screen.getByTestId(testId).textContent).toBe(text);
    expect((screen.getByTestId('korvi-log-in') as HTMLButtonElement).disabled).toBe(false);
  });

  it('cancel stops polling; without login options the offline line shows', async () => {
    const be = backend({ 'POST /v1/auth/korvi/start': start, 'POST /v1/auth/korvi/poll': () => json({ state: 'pending' }) });
    render(<SignInScreen authenticated={vi.fn()} />);
    await tick(0);
    expect(screen.getByTestId('offline-line').textContent).toBe('Connect to the internet and log in with your Korvi account.');
    fireEvent.click(screen.getByTestId('korvi-log-in'));
    await tick(2000);
    fireEvent.click(screen.getByText('Cancel'));
    const polls = be.count('POST /v1/auth/korvi/poll');
    await tick(10_000);
    expect(be.count('POST /v1/auth/korvi/poll')).toBe(polls);
    expect(screen.queryByTestId('sign-in-waiting')).toBeNull();
  });
});

describe('root', () => {
  it('shows "Starting up…", then the retry form after 30 s, and the sign-in screen soon after the backend answers', async () => {
    backend({ 'GET /v1/auth/korvi/info': () => json({}) });
    let up = false;
    const ops: RootOps = {
      authStatus: vi.fn(async () => {
        if (!up) throw new TypeError('Failed to fetch');
        return { needs_setup: false };
      }),
      me: vi.fn(),
      token: () => null,
      clearToken: vi.fn(),
      startSession: vi.fn(),
    };
    // The 30 s mark counts from page load: load the root afresh so that moment is this test's
    // clock, not however long the files before it took on a busy machine.
    vi.resetModules();
    const { AppRoot: FreshRoot } = await import('./AppRoot');
    const firstScreen = vi.fn();
    render(<FreshRoot ops={ops} onFirstScreen={firstScreen} />);
    await tick(25_000);
    expect(screen.getByTestId('connecting').textContent).toContain('Starting up…');
    expect(firstScreen).not.toHaveBeenCalled();
    await tick(6_000);
    expect(screen.getByTestId('connecting').textContent).toContain("Couldn't reach Korvi Control's engine");
    const checks = vi.mocked(ops.authStatus).mock.calls.length;
    await tick(4_000);
    expect(vi.mocked(ops.authStatus).mock.calls.length - checks).toBeLessThanOrEqual(2);
    up = true;
    await tick(2_000);
    expect(screen.getByTestId('korvi-sign-in')).toBeTruthy();
    // The deferred start-up work runs once the sign-in screen is up, and only once.
    await tick(5_000);
    expect(firstScreen).toHaveBeenCalledTimes(1);
  });
});

describe('profile-photo row', () => {
  const file = (bytes: number, type: string) => new File([new Uint8Array(bytes)], 'me', { type });
  const pick = (f: File) => fireEvent.change(screen.getByTestId('profile-photo-input'), { target: { files: [f] } });

  beforeEach(() => {
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => {} }));
  });

  it.each([
    ['a 6 MB photo', file(6 * 1024 * 1024, 'image/png'), 'That photo is too big. Use one under 5 MB.'],
    ['a GIF', file(10, 'image/gif'), "We couldn't read that image. Use a JPG or PNG."],
  ])('refuses %s before anything is uploaded', async (_name, f, problem) => {
    const be = backend({ 'GET /v1/auth/me': () => json({ display_name: 'Ada' }) });
    render(<ProfilePhotoRow api={api} signedIn={false} />);
    pick(f);
    await tick(0);
    expect(screen.getByTestId('profile-photo-problem').textContent).toBe(problem);
    expect(screen.queryByTestId('profile-photo-preview')).toBeNull();
    expect(be.calls.filter((c) => c.key.startsWith('PUT'))).toEqual([]);
  });

  it.each<[string, { signedIn?: boolean; web?: boolean }, string[]]>([
    ['signed in: the account only', { signedIn: true }, ['Save']],
    ['web edition, not signed in: the account or this computer', { signedIn: false, web: true }, ['Save to my account', 'Keep on this computer only']],
    ['desktop, not signed in: this computer only', { signedIn: false }, ['Save']],
  ])('%s', async (_name, props, buttons) => {
    backend({});
    render(<ProfilePhotoRow api={api} name="Ada" {...props} />);
    pick(file(100, 'image/webp'));
    await tick(0);
    const preview = screen.getByTestId('profile-photo-preview');
    const labels = [...preview.querySelectorAll('button')].map((b) => b.textContent);
    expect(labels).toEqual([...buttons, 'Cancel']);
  });

  it('saves to this computer and shows the backend reason when saving fails', async () => {
    const be = backend({ 'PUT /v1/profile-photo': () => json({ detail: 'The photo store is full.' }, 507) });
    render(<ProfilePhotoRow api={api} name="Ada" signedIn={false} />);
    pick(file(100, 'image/png'));
    await tick(0);
    fireEvent.click(screen.getByText('Save'));
    await tick(0);
    expect(be.calls.some((c) => c.key === 'PUT /v1/profile-photo')).toBe(true);
    expect(screen.getByTestId('profile-photo-problem').textContent).toBe('The photo store is full.');
  });
});

describe('the account tab', () => {
  it.each([
    [true, ['Save'], 'Open the importer on the web ↗'],
    [false, ['Save'], 'Import your chats on the web ↗'],
  ])('signed in to the account %s: the photo row and the importer entry follow it', async (signedIn, buttons, importer) => {
    backend({
      'GET /v1/profile-photo/info': () => json({ signed_in: signedIn, has_photo: false }),
      'GET /v1/auth/me': () => json({ display_name: 'Ada' }),
    });
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => {} }));
    render(<AccountSection api={api} />);
    await tick(0);
    expect(screen.getByTestId('profile-photo-row')).toBeTruthy();
    expect(screen.getByRole('button', { name: importer })).toBeTruthy();
    fireEvent.change(screen.getByTestId('profile-photo-input'), { target: { files: [new File([new Uint8Array(10)], 'me', { type: 'image/png' })] } });
    await tick(0);
    const preview = screen.getByTestId('profile-photo-preview');
    expect(preview.textContent).toContain(signedIn ? 'Korvi account' : 'never sent anywhere');
    expect([...preview.querySelectorAll('button')].map((b) => b.textContent)).toEqual([...buttons, 'Cancel']);
  });
});
