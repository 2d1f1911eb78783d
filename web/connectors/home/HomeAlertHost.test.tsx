import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { NATIVE_EVENT } from '../../core/native';
import { installFakeShell, removeFakeShell } from '../../core/native.testkit';
import { useHomeAlert } from './HomeAlertHost';

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function Host() {
  return <>{useHomeAlert().dialog}</>;
}

it("opens the home alert dialog when the shell reports a click on a home alert's notification", async () => {
  installFakeShell(async () => ({ ok: true, value: 1 }));
  fakeFetch(json({ active: true, summary_today: 'The back door opened at noon.' }));
  render(<Host />);
  await act(() => new Promise((r) => setTimeout(r, 0)));
  const click = (payload: unknown) =>
    act(() => void window.dispatchEvent(new CustomEvent(NATIVE_EVENT, { detail: { event: 'korvi-notification-action', payload } })));

  await click({ kind: 'mail', data: {} });
  expect(screen.queryByRole('dialog')).toBeNull();
  await click({ kind: 'home_alert', data: { away: 'summary' } });
  expect(await screen.findByText('The back door opened at noon.')).toBeTruthy();
});
