import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, removeFakeShell } from '../core/native.testkit';
import { AppBehaviour } from './AppSections';

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe('Open Korvi at login', () => {
  it.each([
    ['the desktop refuses', { ok: false, error: 'the startup folder is read-only' }, false, { alert: "Your desktop didn't allow that: the startup folder is read-only" }],
    ['the change does not take', { ok: true, value: null }, false, { alert: "Your desktop didn't keep that change. Check its startup apps settings." }],
    ['the change takes', { ok: true, value: null }, true, { status: 'Saved.' }],
  ])('says so when %s', async (_, reply, after, line) => {
    let enabled = true;
    installFakeShell(({ cmd }) => {
      if (cmd === 'plugin:autostart|is_enabled') return { ok: true, value: enabled };
      if (cmd === 'plugin:autostart|disable') {
        if (reply.ok && after) enabled = false;
        return reply;
      }
      return { ok: false, error: null };
    });
    render(<AppBehaviour appSettings={null} setAppSettings={() => {}} />);
    const toggle = await screen.findByRole('switch', { name: 'Open Korvi at login', checked: true });
    fireEvent.click(toggle);
    if ('alert' in line) expect((await screen.findByRole('alert')).textContent).toBe(line.alert);
    else expect((await screen.findByRole('status')).textContent).toBe(line.status);
  });
});
