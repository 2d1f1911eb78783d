import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider, useConfirm, type ConfirmFn, type ConfirmRequest } from './confirm';
import { closeTopOverlay, isOverlayOpen, setComputerControl } from './overlays';

const base: ConfirmRequest = { title: 'Delete chat?', body: 'This cannot be undone.', confirmLabel: 'Delete' };

function ui() {
  let confirm!: ConfirmFn;
  function Grab() {
    confirm = useConfirm();
    return <button type="button">Elsewhere</button>;
  }
  render(
    <ConfirmProvider>
      <Grab />
    </ConfirmProvider>,
  );
  const answers: boolean[] = [];
  return {
    ask(request: Partial<ConfirmRequest> = {}) {
      let p!: Promise<boolean>;
      act(() => {
        p = confirm({ ...base, ...request });
      });
      void p.then((a) => answers.push(a));
      return p;
    },
    answers,
    key(key: string, init: KeyboardEventInit = {}) {
      act(() => {
        fireEvent.keyDown(document.activeElement ?? document.body, { key, ...init });
      });
    },
  };
}
const settle = () => act(async () => {});

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getClientRects').mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  cleanup();
  setComputerControl(false);
  vi.restoreAllMocks();
});

describe('confirm dialog', () => {
  it('answers false outside a provider', async () => {
    let confirm!: ConfirmFn;
    function Grab() {
      confirm = useConfirm();
      return null;
    }
    render(<Grab />);
    await expect(confirm(base)).resolves.toBe(false);
  });

  it('a request replaced by another answers false; the second gets its own answer', async () => {
    const t = ui();
    const first = t.ask({ title: 'First?' });
    const second = t.ask({ title: 'Second?' });
    await expect(first).resolves.toBe(false);
    expect(screen.getByRole('alertdialog', { name: 'Second?' })).toBeTruthy();
    fireEvent.click(screen.getByText('Delete'));
    await expect(second).resolves.toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each([
    ['Enter does nothing without enterConfirms', {}, 'Enter', {}, []],
    ['Enter confirms with enterConfirms', { enterConfirms: true }, 'Enter', {}, [true]],
    ['a repeated Enter does nothing', { enterConfirms: true }, 'Enter', { repeat: true }, []],
    ['Enter during text composition does nothing', { enterConfirms: true }, 'Enter', { isComposing: true }, []],
    ['Escape cancels', {}, 'Escape', {}, [false]],
    ['other keys are left alone', { enterConfirms: true }, 'a', {}, []],
  ])('%s', async (_name, request, key, init, expected) => {
    const t = ui();
    t.ask(request);
    t.key(key, init);
    await settle();
    expect(t.answers).toEqual(expected);
  });

  it('Enter on a focused Cancel does not confirm', async () => {
    const t = ui();
    t.ask({ enterConfirms: true });
    act(() => screen.getByText('Cancel').focus());
    t.key('Enter');
    await settle();
    expect(t.answers).toEqual([]);
  });

  it('focuses the confirm button with enterConfirms, else Cancel, and gives focus back on close', async () => {
    const t = ui();
    const outside = screen.getByText('Elsewhere');
    act(() => outside.focus());
    t.ask();
    expect(document.activeElement?.textContent).toBe('Cancel');
    t.key('Escape');
    await settle();
    expect(document.activeElement).toBe(outside);
    t.ask({ enterConfirms: true });
    expect(document.activeElement?.textContent).toBe('Delete');
  });

  it('leaves Escape alone while the assistant controls the computer', async () => {
    const t = ui();
    t.ask();
    setComputerControl(true);
    t.key('Escape');
    await settle();
    expect(t.answers).toEqual([]);
    expect(screen.getByRole('alertdialog')).toBeTruthy();
  });

  it('a press that starts inside the dialog does not close it; one on the backdrop does', async () => {
    const t = ui();
    t.ask();
    const dialog = screen.getByRole('alertdialog');
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(dialog.parentElement!);
    await settle();
    expect(t.answers).toEqual([]);
    fireEvent.mouseDown(dialog.parentElement!);
    await settle();
    expect(t.answers).toEqual([false]);
  });

  it('updates the checkbox in place, answers once, and counts as an open overlay', async () => {
    const t = ui();
    const checkbox = { label: 'Also delete files', checked: false };
    t.ask({ checkbox });
    expect(isOverlayOpen()).toBe(true);
    fireEvent.click(screen.getByLabelText('Also delete files'));
    const confirmButton = screen.getByText('Delete');
    fireEvent.click(confirmButton);
    fireEvent.click(confirmButton);
    await settle();
    expect(checkbox.checked).toBe(true);
    expect(t.answers).toEqual([true]);
    expect(isOverlayOpen()).toBe(false);
  });

  it('closes from the Escape handling of the main screen through its backdrop', async () => {
    const t = ui();
    t.ask();
    act(() => {
      expect(closeTopOverlay()).toBe(true);
    });
    await settle();
    expect(t.answers).toEqual([false]);
    expect(closeTopOverlay()).toBe(false);
  });
});
