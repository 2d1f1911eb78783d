import { act, cleanup, render, renderHook, screen, within } from '@testing-library/react';
import { installFakeShell, removeFakeShell } from '../../core/native.testkit';
import { ShortcutsDialog } from './ShortcutsDialog';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { type ShortcutHandlers, useShortcuts } from './useShortcuts';

function mount(over: Partial<ShortcutHandlers> = {}) {
  const h: ShortcutHandlers = {
    attach: vi.fn(),
    newChat: vi.fn(),
    search: vi.fn(),
    refresh: vi.fn(),
    openSettings: vi.fn(),
    dialogs: [],
    viewerOpen: false,
    closeViewer: vi.fn(),
    drawerShown: false,
    closeDrawer: vi.fn(),
    ...over,
  };
  renderHook(() => useShortcuts(h));
  return h;
}

function press(init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { cancelable: true, ...init });
  window.dispatchEvent(e);
  return e;
}

function backdrop(close: () => void): HTMLElement {
  const el = document.createElement('div');
  el.setAttribute('data-dismiss', '');
  el.korviClose = close;
  document.body.appendChild(el);
  return el;
}

afterEach(() => {
  cleanup();
  removeFakeShell();
  document.body.innerHTML = '';
});

describe('main screen keys', () => {
  it.each([
    ['Cmd+R refreshes', { key: 'r', metaKey: true }, 1, true],
    ['Cmd+R during a Japanese composition does not', { key: 'r', metaKey: true, isComposing: true }, 0, true],
    ['Cmd+Shift+R does nothing at all', { key: 'R', metaKey: true, shiftKey: true }, 0, true],
  ])('%s', (_name, init, refreshes, prevented) => {
    const h = mount();
    expect(press(init).defaultPrevented).toBe(prevented);
    expect(h.refresh).toHaveBeenCalledTimes(refreshes);
  });

  it('attaches files with Cmd+U only while no settings-like dialog is open', () => {
    const open = mount({ dialogs: [{ open: true, close: vi.fn() }] });
    press({ key: 'u', ctrlKey: true });
    expect(open.attach).not.toHaveBeenCalled();
    cleanup();
    const calm = mount();
    press({ key: 'u', ctrlKey: true });
    expect(calm.attach).toHaveBeenCalledTimes(1);
  });

  it('asks for the chat copy as text with Cmd+Shift+C', () => {
    const seen: unknown[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('korvi:copy-chat', on);
    mount();
    press({ key: 'C', metaKey: true, shiftKey: true });
    window.removeEventListener('korvi:copy-chat', on);
    expect(seen).toEqual(['text']);
  });
});

describe('desktop habits', () => {
  it('quits with Ctrl+Q through the shell, as the tray does', () => {
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    installFakeShell((m) => {
      calls.push(m);
      return { ok: true, value: null };
    });
    mount();
    expect(press({ key: 'q', ctrlKey: true }).defaultPrevented).toBe(true);
    expect(calls).toEqual([{ cmd: 'plugin:app|exit', args: { code: 0 } }]);
  });

  it('opens Settings with Ctrl+,', () => {
    const h = mount();
    press({ key: ',', ctrlKey: true });
    expect(h.openSettings).toHaveBeenCalledTimes(1);
  });

  it('lists the keys with Ctrl+/ in a dialog that closes again', () => {
    render(<ShortcutsDialog />);
    mount();
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => void press({ key: '/', ctrlKey: true }));
    const dialog = screen.getByRole('dialog', { name: 'Keyboard shortcuts' });
    for (const keys of ['Ctrl+Q', 'Ctrl+,', 'Ctrl+/', 'Ctrl+N', 'Esc']) expect(within(dialog).getByText(keys)).toBeTruthy();
    act(() => within(dialog).getByRole('button', { name: 'Close' }).click());
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('Escape', () => {
  it('closes the file viewer before the drawer, preventing the default', () => {
    const h = mount({ viewerOpen: true, drawerShown: true });
    expect(press({ key: 'Escape' }).defaultPrevented).toBe(true);
    expect(h.closeViewer).toHaveBeenCalledTimes(1);
    expect(h.closeDrawer).not.toHaveBeenCalled();
  });

  it('closes the topmost backdrop over the settings dialog, not the dialog', () => {
    const closeSettings = vi.fn();
    const closeDialogBackdrop = vi.fn();
    const closePopover = vi.fn();
    backdrop(closeDialogBackdrop);
    backdrop(closePopover);
    mount({ dialogs: [{ open: true, close: closeSettings }] });
    expect(press({ key: 'Escape' }).defaultPrevented).toBe(false);
    expect(closePopover).toHaveBeenCalledTimes(1);
    expect(closeDialogBackdrop).not.toHaveBeenCalled();
    expect(closeSettings).not.toHaveBeenCalled();
  });

  it('closes the first open dialog when nothing is layered over it', () => {
    const closeSettings = vi.fn();
    const closeMemory = vi.fn();
    mount({ dialogs: [{ open: false, close: closeSettings }, { open: true, close: closeMemory }] });
    press({ key: 'Escape' });
    expect(closeSettings).not.toHaveBeenCalled();
    expect(closeMemory).toHaveBeenCalledTimes(1);
  });
});
