import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFocusTrap } from './focusTrap';

function Dialog({ name, children }: { name: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  return (
    <div className="modal-backdrop" data-testid={`${name}-backdrop`}>
      <div ref={ref} role="dialog" aria-modal="true" aria-label={name}>
        {children}
      </div>
    </div>
  );
}

function Page({ upper }: { upper: boolean }) {
  return (
    <>
      <main data-testid="page">
        <button type="button">Page button</button>
      </main>
      <Dialog name="lower">
        <button type="button">L1</button>
        <button type="button">L2</button>
      </Dialog>
      {upper && (
        <Dialog name="upper">
          <button type="button">U1</button>
          <input aria-label="U2" />
          <button type="button" disabled>
            off
          </button>
          <button type="button" data-autofocus>
            U3
          </button>
        </Dialog>
      )}
    </>
  );
}

const focused = () => (document.activeElement as HTMLElement).textContent || document.activeElement?.getAttribute('aria-label');
const tab = (shiftKey = false) => act(() => void fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey }));

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getClientRects').mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('focus trap', () => {
  it('with two stacked dialogs, Tab cycles only in the upper one', () => {
    render(<Page upper />);
    expect(focused()).toBe('U3');
    tab();
    expect(focused()).toBe('U1');
    tab(true);
    expect(focused()).toBe('U3');
    act(() => screen.getByText('L2').focus());
    tab();
    expect(focused()).toBe('U1');
  });

  it('makes the rest of the page inert while shown and restores it and the focus on close', () => {
    const { rerender } = render(<Page upper={false} />);
    expect(screen.getByTestId('page').hasAttribute('inert')).toBe(true);
    expect(focused()).toBe('L1');
    rerender(<Page upper />);
    expect(screen.getByTestId('lower-backdrop').hasAttribute('inert')).toBe(true);
    rerender(<Page upper={false} />);
    expect(screen.getByTestId('lower-backdrop').hasAttribute('inert')).toBe(false);
    expect(screen.getByTestId('page').hasAttribute('inert')).toBe(true);
    expect(focused()).toBe('L1');
    tab(true);
    expect(focused()).toBe('L2');
  });

  it('leaves Tab to the guided tour while its layer is shown', () => {
    render(<Page upper />);
    const layer = document.createElement('div');
    layer.className = 'tour-layer';
    document.body.append(layer);
    tab();
    expect(focused()).toBe('U3');
    layer.remove();
  });
});
