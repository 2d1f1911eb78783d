import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { type BrowserHost, useBrowserHost } from './browserHost';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const open = (taskId: string) => act(() => void window.dispatchEvent(new CustomEvent('korvi-open-cloud-browser', { detail: { taskId } })));

/** The slot as the workspace panel draws it, for the chat `id`. */
function slot(openWorkspace: () => void) {
  const host: { current: BrowserHost | null } = { current: null };
  function Slot({ id }: { id: string }) {
    host.current = useBrowserHost({ conversation: { id }, openWorkspace });
    return <div data-testid="slot">{host.current.node}</div>;
  }
  const view = render(<Slot id="c1" />);
  return { host, show: (id: string) => view.rerender(<Slot id={id} />) };
}

describe("the main screen's browser slot", () => {
  it('opens a cloud browser as a tab of the open chat and opens the panel', () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ seq: 1, running: true }))));
    const openWorkspace = vi.fn();
    const { show } = slot(openWorkspace);
    open('t1');
    open('t2');
    expect(openWorkspace).toHaveBeenCalledTimes(2);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Browser 1', 'Browser 2']);
    expect(screen.getByRole('tab', { name: 'Browser 2' }).getAttribute('aria-selected')).toBe('true');
    show('c2');
    expect(screen.queryAllByRole('tab')).toEqual([]);
    show('c1');
    expect(screen.getAllByRole('tab')).toHaveLength(2);
  });

  it("shows the open chat's local browser when asked, and not in another chat", async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ active: true, url: 'https://a.example/' }))));
    const { host, show } = slot(() => {});
    act(() => host.current?.showLocal());
    expect(await screen.findByTestId('local-browser')).toBeTruthy();
    show('c2');
    expect(screen.queryByTestId('local-browser')).toBeNull();
  });
});
