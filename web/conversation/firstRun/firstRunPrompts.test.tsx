import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OLD_APP_KEY, OldAppCard, SyncQuestion, syncQuestionText } from './FirstRunPrompts';
import { type FirstRunState, useFirstRun } from './useFirstRun';
import { KEY_SETUP_LATER, clearKeySetupLater } from '../screen/mainData';

const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the old-app card', () => {
  const copies = { old_name: 'Korvi Control Plane', copies: [{ path: '/opt/a' }, { path: '/home/sam/b' }] };

  it('moves every old copy to the Trash in turn, says so, and is not offered again', async () => {
    const trash = vi.fn(async () => ({}));
    render(<OldAppCard userKnown oldAppCopies={async () => copies} trashOldApp={trash} />);
    await tick(0);
    const card = screen.getByRole('dialog', { name: 'Old app' });
    expect(card.textContent).toContain('Remove the old Korvi Control Plane app? Your chats and settings stay.');
    fireEvent.click(screen.getByRole('button', { name: 'Move it to the Trash' }));
    expect(screen.getByRole('button', { name: 'Moving…' })).toBeTruthy();
    await tick(0);
    expect(trash.mock.calls).toEqual([['/opt/a'], ['/home/sam/b']]);
    expect(card.textContent).toContain('Moved the old Korvi Control Plane app to the Trash. Your chats and settings are all here.');
    expect(localStorage.getItem(OLD_APP_KEY)).toBe('done');
    await tick(4000);
    expect(screen.queryByRole('dialog', { name: 'Old app' })).toBeNull();
  });

  it('asks again after a failed move, pointing to the file manager', async () => {
    render(<OldAppCard userKnown oldAppCopies={async () => copies} trashOldApp={async () => Promise.reject(new Error('500: busy'))} />);
    await tick(0);
    fireEvent.click(screen.getByRole('button', { name: 'Move it to the Trash' }));
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe("Couldn't move it to the Trash — drag it there in your file manager instead.");
    expect(screen.getByRole('button', { name: 'Move it to the Trash' })).toBeTruthy();
    expect(localStorage.getItem(OLD_APP_KEY)).toBeNull();
  });

  it.each<[string, boolean, string | null, unknown]>([
    ['the user is not known yet', false, null, copies],
    ['it was answered before', true, 'done', copies],
    ['there are no old copies', true, null, { old_name: 'Korvi Control Plane', copies: [] }],
  ])('shows nothing when %s', async (_name, userKnown, stored, reply) => {
    if (stored) localStorage.setItem(OLD_APP_KEY, stored);
    const ask = vi.fn(async () => reply);
    render(<OldAppCard userKnown={userKnown} oldAppCopies={ask} trashOldApp={vi.fn()} />);
    await tick(0);
    expect(screen.queryByRole('dialog', { name: 'Old app' })).toBeNull();
  });

  it('keeps the old app on Keep it', async () => {
    render(<OldAppCard userKnown oldAppCopies={async () => copies} trashOldApp={vi.fn()} />);
    await tick(0);
    fireEvent.click(screen.getByRole('button', { name: 'Keep it' }));
    expect(screen.queryByRole('dialog', { name: 'Old app' })).toBeNull();
    expect(localStorage.getItem(OLD_APP_KEY)).toBe('done');
  });
});

describe('the sync question', () => {
  it.each([
    [1, true, 'You have 1 chat that you made while you weren\'t signed in. Add it to your Korvi account and it will appear on every device you sign in on. Keep it here and it will stay on this computer only. Chats you start from now on will sync either way.'],
    [3, false, 'You have 3 chats on this computer. Add them to your Korvi account and they will appear on every device you sign in on. Keep them here and they will stay on this computer only. Chats you start from now on will sync either way.'],
  ])('words %i chat(s), made while signed out: %s', (chats, again, text) => {
    expect(syncQuestionText(chats, again)).toBe(text);
  });

  it('saves a choice, and after a failed one offers the buttons again', async () => {
    const onChoose = vi.fn().mockRejectedValueOnce(new Error('500: down')).mockResolvedValueOnce(undefined);
    render(<SyncQuestion chats={2} again={false} onChoose={onChoose} onLater={vi.fn()} />);
    fireEvent.click(screen.getByTestId('sync-add'));
    expect(screen.getByTestId('sync-add').textContent).toBe('Adding…');
    expect((screen.getByTestId('sync-keep') as HTMLButtonElement).disabled).toBe(true);
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe("That didn't save. Try again.");
    fireEvent.click(screen.getByTestId('sync-keep'));
    await tick(0);
    expect(onChoose.mock.calls).toEqual([['upload'], ['keep']]);
  });

  it('is put off by Not now and by a press on its backdrop', () => {
    const onLater = vi.fn();
    const { container } = render(<SyncQuestion chats={2} again={false} onChoose={vi.fn()} onLater={onLater} />);
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    fireEvent.mouseDown(container.querySelector('[data-dismiss]') as Element);
    expect(onLater).toHaveBeenCalledTimes(2);
  });
});

describe('the first-run queue on the main screen', () => {
  const needsChoice = { state: 'needs_choice', choice: { chats: 4, again: true } };
  function Screen(props: Partial<FirstRunState>) {
    return <>{useFirstRun({ online: true, aiMode: 'cloud', syncStatus: needsChoice, blocked: false, onSyncChosen: vi.fn(), ...props })}</>;
  }

  it.each<[string, Partial<FirstRunState>, boolean]>([
    ['asks when the chats need a choice', {}, true],
    ['waits while something else is in the way', { blocked: true }, false],
    ['waits while the backend is away', { online: false }, false],
    ['does not ask once syncing is settled', { syncStatus: { state: 'on' } }, false],
  ])('%s', (_name, props, shown) => {
    render(<Screen {...props} />);
    expect(screen.queryByTestId('sync-choice') !== null).toBe(shown);
  });

  it('posts the choice and hands the answer back; answered or put off with Not now, it is not asked again in this page', async () => {
    const fetched = vi.fn(async () => new Response(JSON.stringify({ state: 'syncing' }), { status: 200 }));
    vi.stubGlobal('fetch', fetched);
    const onSyncChosen = vi.fn();
    const { unmount } = render(<Screen onSyncChosen={onSyncChosen} />);
    fireEvent.click(screen.getByTestId('sync-add'));
    await tick(0);
    const [url, init] = fetched.mock.calls[0] as unknown as [string, RequestInit];
    expect([url.endsWith('/v1/sync/choice'), init.method, init.body]).toEqual([true, 'POST', JSON.stringify({ choice: 'upload' })]);
    expect(onSyncChosen).toHaveBeenCalledWith({ state: 'syncing' });
    expect(screen.queryByTestId('sync-choice')).toBeNull();
    unmount();
    render(<Screen />);
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(screen.queryByTestId('sync-choice')).toBeNull();
    vi.unstubAllGlobals();
  });

  it('asks for a key while none is usable; Later holds for the session until a reply needs a key again', () => {
    sessionStorage.clear();
    const keysDialog = ({ later, done }: { later: () => void; done: () => void }) => (
      <>
        <button type="button" onClick={later}>
          Later
        </button>
        <button type="button" onClick={done}>
          Start
        </button>
      </>
    );
    const keys = { aiMode: 'own_keys', syncStatus: null, providers: [{ provider: 'anthropic', configured: false }], keysDialog };
    const { rerender } = render(<Screen {...keys} />);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('button', { name: 'Later' })).toBeNull();
    expect(sessionStorage.getItem(KEY_SETUP_LATER)).toBe('1');
    clearKeySetupLater();
    rerender(<Screen {...keys} />);
    expect(screen.getByRole('button', { name: 'Later' })).toBeTruthy();
    // The key just saved makes a provider usable: the dialog stays until the user starts.
    rerender(<Screen {...keys} providers={[{ provider: 'anthropic', configured: true }]} />);
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    expect(screen.queryByRole('button', { name: 'Start' })).toBeNull();
  });

  it('does not ask for a key when one is usable already', () => {
    render(<Screen aiMode="own_keys" syncStatus={null} providers={[{ provider: 'openai', configured: true }]} keysDialog={() => <p>keys</p>} />);
    expect(screen.queryByText('keys')).toBeNull();
  });
});
