import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConnectorToast } from './NoticeViews';
import { CONNECTORS_CHANGED_EVENT, NOTICE_EVENT, isWebAddress, plainError, withNotice } from './notices';
import { SIGN_IN_WAITS, useSignInWait } from './signInWait';
import { type ReasonKind, disabledReason, testResultText } from './texts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('connector sentences', () => {
  it.each([
    [new Error('400: Bad key'), 'Bad key'],
    ['502: Upstream down', 'Upstream down'],
    [new Error('Nothing to strip'), 'Nothing to strip'],
  ])('plainError(%s)', (err, text) => expect(plainError(err)).toBe(text));

  it.each<[ReasonKind, string | undefined, string]>([
    ['key', undefined, 'Paste your key to turn this on.'],
    ['key', 'the key', 'Paste the key to turn this on.'],
    ['app', undefined, 'Needs a developer app first: fill in the app ID below.'],
    ['fields', undefined, 'Fill in every box to continue.'],
    ['choice', undefined, 'Tick at least one thing first.'],
  ])('disabledReason(%s, %s)', (kind, what, text) => expect(disabledReason(kind, what)).toBe(text));

  it.each([
    [{ detail: '  Rate limited ' }, 'Slack: Rate limited'],
    [{ status: 'ok', detail: ' ' }, 'Slack: works.'],
    [{ status: 'connected' }, 'Slack: works.'],
    [{ status: 'error' }, "Slack: couldn't be reached."],
    [null, "Slack: couldn't be reached."],
  ])('testResultText(%j)', (result, text) => expect(testResultText('Slack', result)).toBe(text));

  it.each([
    ['https://example.com/auth', true],
    ['http://127.0.0.1:8000/_fake/authorize', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['not a url', false],
    [undefined, false],
  ])('isWebAddress(%s)', (url, ok) => expect(isWebAddress(url)).toBe(ok));
});

describe('withNotice', () => {
  it('announces success and a change, and turns a failure into a bad notice without rejecting', async () => {
    const seen: unknown[] = [];
    const onNotice = (e: Event) => seen.push((e as CustomEvent).detail);
    const onChanged = () => seen.push('changed');
    window.addEventListener(NOTICE_EVENT, onNotice);
    window.addEventListener(CONNECTORS_CHANGED_EVENT, onChanged);
    expect(await withNotice(Promise.resolve(7), 'Done.', 'Failed:')).toBe(7);
    expect(await withNotice(Promise.reject(new Error('409: Already there')), 'Done.', "Couldn't add it:")).toBeUndefined();
    window.removeEventListener(NOTICE_EVENT, onNotice);
    window.removeEventListener(CONNECTORS_CHANGED_EVENT, onChanged);
    expect(seen).toEqual([{ line: 'Done.', bad: false }, 'changed', { line: "Couldn't add it: Already there", bad: true }]);
  });
});

describe('ConnectorToast', () => {
  it('keeps the last notice for 8 seconds after it arrives', () => {
    vi.useFakeTimers();
    render(<ConnectorToast />);
    const say = (line: string, bad = false) => act(() => void window.dispatchEvent(new CustomEvent(NOTICE_EVENT, { detail: { line, bad } })));
    say('First');
    act(() => vi.advanceTimersByTime(5000));
    say('Second', true);
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.getByRole('alert').textContent).toBe('Second');
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('useSignInWait', () => {
  beforeEach(() => vi.useFakeTimers());

  it.each(Object.entries(SIGN_IN_WAITS))('%s reloads at its pace and gives up at its time-out', async (_family, pace) => {
    const check = vi.fn(async () => false);
    const onTimeout = vi.fn();
    const { result, unmount } = renderHook(() => useSignInWait({ pace, check, onTimeout }));
    act(() => result.current.start('Slack'));
    await act(async () => void vi.advanceTimersByTime(pace.intervalMs - 1));
    expect(check).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(check).toHaveBeenCalledWith('Slack');
    await act(async () => void vi.advanceTimersByTime(pace.timeoutMs! - pace.intervalMs));
    expect(onTimeout).toHaveBeenCalledWith('Slack');
    expect(result.current.waitingFor).toBeNull();
    const calls = check.mock.calls.length;
    await act(async () => void vi.advanceTimersByTime(pace.intervalMs * 3));
    expect(check.mock.calls.length).toBe(calls);
    unmount();
  });

  it('stops once connected and when the card goes away', async () => {
    const pace = SIGN_IN_WAITS.google;
    let connected = false;
    const check = vi.fn(async () => connected);
    const onTimeout = vi.fn();
    const { result, unmount } = renderHook(() => useSignInWait({ pace, check, onTimeout }));
    act(() => result.current.start('Google'));
    expect(result.current.waitingFor).toBe('Google');
    connected = true;
    await act(async () => void vi.advanceTimersByTime(pace.intervalMs));
    expect(result.current.waitingFor).toBeNull();
    await act(async () => void vi.advanceTimersByTime(pace.timeoutMs));
    expect(onTimeout).not.toHaveBeenCalled();
    expect(check).toHaveBeenCalledTimes(1);

    connected = false;
    act(() => result.current.start('Google'));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
