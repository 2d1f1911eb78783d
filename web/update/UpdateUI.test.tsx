import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/native.testkit';
import { AUTO_KEY, FIRST_LOOK_MS, NO_WORK, type WorkRecord } from './controller';
import { updateReady } from './readyFlag';
import { RESUME_KEY } from './resume';
import { resetSharedForTests } from './shared';
import UpdateBanner, { resetResumeForTests, UpdateAbout } from './UpdateUI';

const READY = { state: 'ready', version: '0.3.1237', notes: 'Faster start', required: false };
const NONE = { state: 'none', version: '', notes: '', required: false };

type Answer = { ok: true; value: unknown } | { ok: false; error: unknown } | 'never';

// The shell's bridge, answering each command from its own queue (the last answer repeats).
function fakeShell(answers: Record<string, Answer[]>) {
  const calls: string[] = [];
  installFakeShell(({ cmd }) => {
    calls.push(cmd);
    const queue = answers[cmd] ?? [{ ok: true, value: null }];
    const a = queue.length > 1 ? queue.shift()! : queue[0];
    return a === 'never' ? new Promise(() => {}) : a;
  });
  return { calls, count: (cmd: string) => calls.filter((c) => c === cmd).length };
}

const ok = (value: unknown): Answer => ({ ok: true, value });
const rejected: Answer = { ok: false, error: null };
const restartButton = () => screen.getByRole('button', { name: 'Restart now' }) as HTMLButtonElement;
const settle = () => act(async () => {});
const after = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function ui(props: { work?: WorkRecord; draft?: string; conversationId?: string | null } = {}) {
  const onResume = vi.fn();
  const banner = (p: typeof props) => (
    <UpdateBanner
      work={p.work ?? NO_WORK}
      conversationId={p.conversationId ?? 'c1'}
      draft={() => p.draft ?? ''}
      onResume={onResume}
    />
  );
  const r = render(banner(props));
  return {
    onResume,
    rerender: (p: typeof props) => r.rerender(banner(p)),
    click: (name: string | RegExp) => act(async () => void fireEvent.click(screen.getByRole('button', { name }))),
    banner: () => screen.queryByTestId('update-banner'),
    required: () => screen.queryByTestId('update-required'),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_800_000_000_000);
  localStorage.clear();
  resetResumeForTests();
});
afterEach(() => {
  cleanup();
  resetSharedForTests();
  removeFakeShell();
  vi.useRealTimers();
});

describe('the banner', () => {
  it('appears after the first automatic look finds an update, with its notes behind "What\'s new"', async () => {
    fakeShell({ update_check: [ok(READY)] });
    const u = ui();
    await after(FIRST_LOOK_MS - 1);
    expect(u.banner()).toBeNull();
    await after(1);
    expect(u.banner()?.textContent).toContain('A new version of Korvi is ready. It installs when you quit, or restart now.');
    expect(screen.queryByText('Faster start')).toBeNull();
    await u.click("What's new");
    expect(screen.getByText('Faster start').className).toBe('update-notes');
    expect(screen.getByRole('button', { name: "What's new" }).getAttribute('aria-expanded')).toBe('true');
    expect(updateReady()).toBe(true);
  });

  it('waits for unfinished work, naming the first in order', async () => {
    fakeShell({ update_check: [ok(READY)] });
    const u = ui({ work: { ...NO_WORK, typing: true } });
    await after(FIRST_LOOK_MS);
    expect(screen.getByTestId('update-wait').textContent).toBe("You're typing a message.");
    expect(restartButton().disabled).toBe(true);
    u.rerender({ work: { ...NO_WORK, typing: true, replying: true } });
    expect(screen.getByTestId('update-wait').textContent).toBe('Korvi is answering.');
    u.rerender({});
    expect(screen.queryByTestId('update-wait')).toBeNull();
    expect(restartButton().disabled).toBe(false);
  });

  it('stays hidden after "Not now" while the badge flag stays set', async () => {
    fakeShell({ update_check: [ok(READY)] });
    const u = ui();
    await after(FIRST_LOOK_MS);
    await u.click('Not now');
    expect(u.banner()).toBeNull();
    expect(updateReady()).toBe(true);
  });

  it('restarts with the resume record saved', async () => {
    const shell = fakeShell({ update_check: [ok(READY)], update_install_now: ['never'] });
    const u = ui({ draft: 'so far', conversationId: 'c9' });
    await after(FIRST_LOOK_MS);
    await u.click('Restart now');
    expect(shell.count('update_install_now')).toBe(1);
    expect(JSON.parse(localStorage.getItem(RESUME_KEY)!)).toEqual({
      conversationId: 'c9',
      draft: 'so far',
      at: 1_800_000_000_000 + FIRST_LOOK_MS,
    });
  });

  it('after a failed install says so in one line and goes back to idle; the next look stages it again', async () => {
    const shell = fakeShell({ update_check: [ok(READY)], update_install_now: [rejected] });
    const u = ui();
    await after(FIRST_LOOK_MS);
    await u.click('Restart now');
    expect(u.banner()).toBeNull();
    expect(screen.getByTestId('update-install-failed').textContent).toBe("Couldn't install the update.");
    expect(localStorage.getItem(RESUME_KEY)).toBeNull();
    expect(updateReady()).toBe(false);
    await after(24 * 3600_000);
    expect(shell.count('update_check')).toBe(2);
    expect(u.banner()).not.toBeNull();
  });

  it('is never shown outside the shell', async () => {
    const u = ui();
    await after(10 * FIRST_LOOK_MS);
    expect(u.banner()).toBeNull();
  });
});

describe('the required-update screen', () => {
  it('waits while the user types, then takes the focus on "Update now"', async () => {
    fakeShell({ update_check: [ok({ ...READY, required: true })], update_install_now: ['never'] });
    const u = ui({ work: { ...NO_WORK, typing: true } });
    await after(FIRST_LOOK_MS);
    expect(u.required()).toBeNull();
    expect(u.banner()).toBeNull();
    u.rerender({});
    await settle();
    expect(screen.getByRole('alertdialog', { name: 'Please update to keep using Korvi' })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Update now' }));
  });

  it('returns to the page when the install fails, so the user is never locked out', async () => {
    fakeShell({ update_check: [ok({ ...READY, required: true })], update_install_now: [rejected] });
    const u = ui();
    await after(FIRST_LOOK_MS);
    await u.click('Update now');
    expect(u.required()).toBeNull();
    expect(screen.getByTestId('update-install-failed')).toBeTruthy();
  });

  it('quits, or steps aside for the banner when the shell will not quit', async () => {
    const shell = fakeShell({ update_check: [ok({ ...READY, required: true })], 'plugin:app|exit': [rejected] });
    const u = ui();
    await after(FIRST_LOOK_MS);
    await u.click('Quit');
    expect(shell.count('plugin:app|exit')).toBe(1);
    expect(u.required()).toBeNull();
    expect(u.banner()).not.toBeNull();
  });
});

describe('the resume record', () => {
  it('is handed over once when the banner is first shown', async () => {
    fakeShell({});
    localStorage.setItem(RESUME_KEY, JSON.stringify({ conversationId: 'c3', draft: 'hello', at: Date.now() - 600_000 }));
    const u = ui();
    await settle();
    expect(u.onResume).toHaveBeenCalledWith({ conversationId: 'c3', draft: 'hello', at: Date.now() - 600_000 });
    expect(localStorage.getItem(RESUME_KEY)).toBeNull();
  });
});

describe('the Updates section', () => {
  function about() {
    render(<UpdateAbout />);
    return {
      line: () => screen.getByTestId('update-line').textContent,
      check: () => act(async () => void fireEvent.click(screen.getByRole('button', { name: /Check for updates/ }))),
      toggle: () => act(async () => void fireEvent.click(screen.getByRole('switch', { name: 'Update automatically' }))),
    };
  }

  it.each([
    [[ok(NONE)], "You're up to date."],
    [[ok({ ...NONE, state: 'off' })], 'Updates are off for this copy of Korvi.'],
    [[rejected], "Couldn't check right now."],
    [[ok(READY)], 'Version 0.3.1237 is ready. It installs when you quit.'],
  ])('shows the result of a manual check (%j)', async (answers, line) => {
    fakeShell({ update_check: answers });
    const a = about();
    expect(a.line()).toBe('');
    await a.check();
    expect(a.line()).toBe(line);
  });

  it('shows the switch off, and leaves it alone, while updates are off for this copy', async () => {
    fakeShell({ update_check: [ok({ ...NONE, state: 'off' })] });
    localStorage.setItem(AUTO_KEY, 'on');
    const a = about();
    await a.check();
    const sw = screen.getByRole('switch', { name: 'Update automatically' }) as HTMLButtonElement;
    expect(sw.getAttribute('aria-checked')).toBe('false');
    expect(sw.disabled).toBe(true);
  });

  it('shows "Checking…" with the button disabled while it looks', async () => {
    fakeShell({ update_check: ['never'] });
    const a = about();
    await a.check();
    expect(a.line()).toBe('Checking…');
    expect((screen.getByRole('button', { name: /Check for updates/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('asks no more once ready, shows the line again and carries the badge', async () => {
    const shell = fakeShell({ update_check: [ok(READY)] });
    const a = about();
    await a.check();
    await a.check();
    expect(shell.count('update_check')).toBe(1);
    expect(screen.getByTestId('update-badge-about').getAttribute('aria-label')).toBe('1 update ready');
  });

  it('switch stores the setting and starts or stops automatic looks', async () => {
    const shell = fakeShell({ update_check: [ok(NONE)] });
    localStorage.setItem(AUTO_KEY, 'off');
    const a = about();
    expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('false');
    await a.toggle();
    expect(localStorage.getItem(AUTO_KEY)).toBe('on');
    await after(FIRST_LOOK_MS);
    expect(shell.count('update_check')).toBe(1);
    await a.toggle();
    expect(localStorage.getItem(AUTO_KEY)).toBe('off');
    await after(48 * 3600_000);
    expect(shell.count('update_check')).toBe(1);
  });

  it('cannot check outside the shell', () => {
    about();
    expect((screen.getByRole('button', { name: /Check for updates/ }) as HTMLButtonElement).disabled).toBe(true);
  });
});
