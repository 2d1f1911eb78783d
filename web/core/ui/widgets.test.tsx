import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_OVERLAYS_EVENT, isOverlayOpen } from '../overlays';
import { collapsedSections } from '../stores';
import { PopoverMenu } from './PopoverMenu';
import { ResizeHandle } from './ResizeHandle';
import { WorkspaceSection } from './WorkspaceSection';

// jsdom has no pointer events; a mouse event with a pointer id is enough for the handle.
if (typeof window.PointerEvent !== 'function') {
  class TestPointerEvent extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  }
  window.PointerEvent = TestPointerEvent as unknown as typeof PointerEvent;
}

beforeEach(() => {
  vi.spyOn(Element.prototype, 'getClientRects').mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Menu() {
  return (
    <>
      <PopoverMenu
        label="Chat actions"
        placement="auto"
        trigger={({ open, toggle }) => (
          <button type="button" aria-expanded={open} onClick={toggle}>
            More
          </button>
        )}
      >
        {(close) => (
          <>
            <button type="button" disabled>
              Pin
            </button>
            <button type="button" onClick={close}>
              Rename
            </button>
          </>
        )}
      </PopoverMenu>
      <p>Outside</p>
    </>
  );
}

describe('popover menu', () => {
  it('opens from the pointer without moving focus, counts as an overlay and closes on an outside press', () => {
    render(<Menu />);
    const trigger = screen.getByText('More');
    act(() => trigger.focus());
    fireEvent.pointerDown(trigger);
    fireEvent.click(trigger);
    const menu = screen.getByRole('menu', { name: 'Chat actions' });
    expect(menu.className).toBe('popover left below');
    expect(document.activeElement).toBe(trigger);
    expect(isOverlayOpen()).toBe(true);
    fireEvent.mouseDown(screen.getByText('Outside'));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(isOverlayOpen()).toBe(false);
  });

  it('opened with Enter focuses the first enabled item; closing all overlays returns focus to the trigger', () => {
    render(<Menu />);
    const trigger = screen.getByText('More');
    fireEvent.keyDown(trigger, { key: 'Enter' });
    fireEvent.click(trigger);
    expect(document.activeElement?.textContent).toBe('Rename');
    act(() => void window.dispatchEvent(new Event(CLOSE_OVERLAYS_EVENT)));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('walks its items with the arrows and wraps; ArrowUp on the closed trigger starts at the last; Escape and Tab go back to the trigger', () => {
    render(
      <PopoverMenu label="Account" trigger={({ toggle }) => <button type="button" onClick={toggle}>Me</button>}>
        {() => ['Settings', 'Help', 'Sign out'].map((t) => <button key={t} type="button" role="menuitem">{t}</button>)}
      </PopoverMenu>,
    );
    const trigger = screen.getByText('Me');
    const focused = () => document.activeElement?.textContent;
    fireEvent.keyDown(trigger, { key: 'ArrowUp' });
    expect(focused()).toBe('Sign out');
    const key = (k: string) => fireEvent.keyDown(document.activeElement as Element, { key: k });
    key('ArrowDown');
    expect(focused()).toBe('Settings');
    key('ArrowUp');
    expect(focused()).toBe('Sign out');
    key('Home');
    expect(focused()).toBe('Settings');
    key('End');
    key('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    expect(focused()).toBe('Settings');
    key('Tab');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('with placement auto opens above when its wrapper sits in the lower half of the window', () => {
    render(<Menu />);
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue({ top: window.innerHeight - 40, bottom: window.innerHeight - 10, left: 10, right: 60 } as DOMRect);
    fireEvent.click(screen.getByText('More'));
    const menu = screen.getByRole('menu');
    expect(menu.className).toBe('popover left above');
    expect(menu.style.maxHeight).toBe(`${Math.max(160, window.innerHeight - 40 - 16)}px`);
  });
});

describe('workspace section', () => {
  it('keeps the open state of an id in the collapsed-sections store, folded by default when asked', () => {
    render(
      <WorkspaceSection id="files" title="Files" defaultOpen={false}>
        <p>Body</p>
      </WorkspaceSection>,
    );
    const toggle = screen.getByRole('button', { name: 'Files' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByText('Body')).toBeNull();
    fireEvent.click(toggle);
    expect(screen.getByText('Body')).toBeTruthy();
    expect(collapsedSections().list()).toContain('!ws:files');
  });
});

describe('resize handle', () => {
  it('moves by 16 on the arrow keys with the current sizes, and by the pointer distance from the press', () => {
    const calls: unknown[] = [];
    render(
      <ResizeHandle
        side="left"
        label="Resize the sidebar"
        sizes={{ sidebar: 272 }}
        onStart={() => calls.push('start')}
        onDrag={(dx, s) => calls.push([dx, s.sidebar])}
        onEnd={() => calls.push('end')}
      />,
    );
    const handle = screen.getByRole('separator', { name: 'Resize the sidebar' });
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    fireEvent.pointerDown(handle, { pointerId: 1, clientX: 100 });
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 130 });
    fireEvent.pointerUp(handle, { pointerId: 1, clientX: 130 });
    fireEvent.pointerMove(handle, { pointerId: 1, clientX: 150 });
    expect(calls).toEqual(['start', [-16, 272], 'end', 'start', [30, 272], 'end']);
  });
});
