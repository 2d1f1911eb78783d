import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStickToBottom } from './useStickToBottom';

// The observers are driven by hand: each callback runs when the test says the browser laid out.
const resized: (() => void)[] = [];
const ended: ((entries: { isIntersecting: boolean }[]) => void)[] = [];

class FakeResizeObserver {
  constructor(cb: () => void) {
    resized.push(cb);
  }
  observe() {}
  unobserve() {}
  disconnect() {}
}
class FakeIntersectionObserver {
  constructor(cb: (entries: { isIntersecting: boolean }[]) => void) {
    ended.push(cb);
  }
  observe() {}
  disconnect() {}
}

function List({ rows }: { rows: number }) {
  const scroll = useStickToBottom([rows]);
  return (
    <div data-testid="list" ref={scroll.ref} onScroll={scroll.onScroll}>
      <div className="message-list">{rows}</div>
      <div ref={scroll.sentinel} />
      {scroll.jumpShown && <button type="button">Jump to latest</button>}
    </div>
  );
}

/** A scroller whose geometry the test sets. */
function geometry(el: HTMLElement) {
  const g = { top: 0, height: 400, client: 300 };
  Object.defineProperty(el, 'scrollTop', { get: () => g.top, set: (v: number) => (g.top = Math.max(0, Math.min(v, g.height - g.client))) });
  Object.defineProperty(el, 'scrollHeight', { get: () => g.height });
  Object.defineProperty(el, 'clientHeight', { get: () => g.client });
  Object.defineProperty(el, 'clientWidth', { get: () => 500 });
  return g;
}

describe('following the newest text', () => {
  beforeEach(() => {
    resized.length = 0;
    ended.length = 0;
    vi.stubGlobal('ResizeObserver', FakeResizeObserver);
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it('follows a reply that grows without any change of the rows, lets go when the reader scrolls up, and follows again at the end', () => {
    const { getByTestId, queryByText } = render(<List rows={3} />);
    const g = geometry(getByTestId('list'));
    const layout = () => act(() => resized.forEach((cb) => cb()));

    g.height = 900;
    layout();
    expect(g.top).toBe(600);

    // The reader scrolls up well away from the end.
    fireEvent.scroll(getByTestId('list')); // the list's own scroll
    g.top = 200;
    fireEvent.scroll(getByTestId('list'));
    g.height = 1400;
    layout();
    expect(g.top).toBe(200);
    expect(queryByText('Jump to latest')).not.toBeNull();

    // Back near the end, the sentinel comes into reach and the list follows again.
    act(() => ended.forEach((cb) => cb([{ isIntersecting: true }])));
    g.height = 1500;
    layout();
    expect(g.top).toBe(1200);
    expect(queryByText('Jump to latest')).toBeNull();
  });
});
