import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { BrowserPlanCard } from './BrowserCards';
import { BrowserSettings, BrowserWhereChoice } from './BrowserSettings';
import { CloudBrowserTabs } from './CloudBrowserTabs';
import { CloudBrowserView } from './CloudBrowserView';
import { OPEN_CLOUD_BROWSER } from './events';
import { LocalBrowserCard, localPill } from './LocalBrowserCard';
import type { ChatTabs } from './tabs';

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const fail = (status: number, detail: string) => json({ detail }, status);

/** A backend answering by "METHOD path"; every call is recorded with its body. */
function backend(answer: (call: string, body: unknown) => Response | undefined) {
  const calls: { call: string; body: unknown }[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call = `${init.method ?? 'GET'} ${String(url).replace(/^https?:\/\/[^/]+/, '')}`;
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ call, body });
      return answer(call, body) ?? json({});
    }),
  );
  return calls;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const PNG = 'iVBORw0KGgoAAAA';

/** Frames as the backend hands them out, one per request, the last one repeating. */
function frames(...list: object[]) {
  let i = 0;
  return () => json(list[Math.min(i++, list.length - 1)]);
}

describe('the cloud browser view', () => {
  it('keeps the picture it has when later frames bring none, and ends on an ended frame', async () => {
    const next = frames({ seq: 1, running: true, jpeg: PNG, url: 'https://shop.example/cart' }, { seq: 2, running: true, action: 'Reading the cart' }, { seq: 3, ended: true, running: false });
    backend((call) => (call.endsWith('/live') ? next() : json({ approvals: [] })));
    const onEnded = vi.fn();
    render(<CloudBrowserView taskId="t1" onEnded={onEnded} onClose={() => {}} />);
    await screen.findByText('The browser session has ended.');
    expect(onEnded).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('img').getAttribute('src')).toBe(`data:image/png;base64,${PNG}`);
    expect(screen.getByText('shop.example/cart')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reopen' })).toBeTruthy();
  });

  it('keeps running and says why when Stop fails', async () => {
    const calls = backend((call) => {
      if (call.endsWith('/live')) return json({ seq: Date.now(), running: true, jpeg: PNG });
      if (call.endsWith('/stop')) return fail(500, 'The browser did not answer.');
      return json({ approvals: [] });
    });
    const onEnded = vi.fn();
    render(<CloudBrowserView taskId="t1" onEnded={onEnded} onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Stop' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The browser did not answer.');
    expect(onEnded).not.toHaveBeenCalled();
    expect(screen.queryByText('The browser session has ended.')).toBeNull();
    const polls = calls.filter((c) => c.call.endsWith('/live')).length;
    await waitFor(() => expect(calls.filter((c) => c.call.endsWith('/live')).length).toBeGreaterThan(polls));
  });

  it('sends clicks at page pixels through the picture size once the person took over', async () => {
    // The backend's frames carry `person` once the person took over, as the service's do.
    let person = false;
    const calls = backend((call) => {
      if (call.endsWith('/takeover')) person = true;
      if (call.endsWith('/live')) return json({ seq: Date.now(), running: true, jpeg: PNG, person });
      return json({ approvals: [] });
    });
    render(
      <StrictMode>
        <CloudBrowserView taskId="t 1" onEnded={() => {}} onClose={() => {}} />
      </StrictMode>,
    );
    const img = await screen.findByRole('img');
    Object.defineProperties(img, { naturalWidth: { value: 1280 }, naturalHeight: { value: 800 } });
    img.getBoundingClientRect = () => ({ left: 0, top: 0, width: 320, height: 200, right: 320, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
    const area = screen.getByTestId('cloud-browser-picture');
    fireEvent.click(area, { clientX: 80, clientY: 50 });
    expect(await screen.findByText('Press Take over to scroll and click yourself.')).toBeTruthy();
    expect(calls.some((c) => c.call.endsWith('/input'))).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: 'Take over' }));
    await screen.findByRole('button', { name: 'Hand back to Korvi' });
    expect(calls.some((c) => c.call === 'POST /v1/cloudbrowser/t%201/takeover')).toBe(true);
    fireEvent.click(area, { clientX: 80, clientY: 50 });
    fireEvent.keyDown(area, { key: 'Enter' });
    fireEvent.keyDown(area, { key: 'r', ctrlKey: true });
    await waitFor(() =>
      expect(calls.filter((c) => c.call.endsWith('/input')).map((c) => c.body)).toEqual([
        { t: 'click', button: 'left', x: 320, y: 200, w: 1280, h: 800 },
        { t: 'key', key: 'Enter' },
      ]),
    );
  });

  it('stops asking for frames after the session is gone and shows why', async () => {
    const calls = backend((call) => (call.endsWith('/live') ? fail(404, "That browser session doesn't exist.") : json({ approvals: [] })));
    render(<CloudBrowserView taskId="t1" onEnded={() => {}} onClose={() => {}} />);
    expect((await screen.findByRole('alert')).textContent).toBe("That browser session doesn't exist.");
    const asked = calls.filter((c) => c.call.endsWith('/live')).length;
    await new Promise((r) => setTimeout(r, 600));
    expect(calls.filter((c) => c.call.endsWith('/live')).length).toBe(asked);
  });

  it('shows pending approvals and answers them', async () => {
    const calls = backend((call) => {
      if (call.endsWith('/live')) return json({ seq: Date.now(), running: true, person: true, reason: 'Korvi wants to book.' });
      if (call.endsWith('/approvals'))
        return json({ approvals: [{ id: 'a1', title: 'Book the table?', lines: ['Friday 19:30'], status: 'pending' }, { id: 'a0', title: 'Old', status: 'approved' }] });
      return json({});
    });
    render(<CloudBrowserView taskId="t1" onEnded={() => {}} onClose={() => {}} />);
    expect(await screen.findByText('Book the table?')).toBeTruthy();
    expect(screen.queryByText('Old')).toBeNull();
    expect(screen.getByRole('status').className).toContain('asking');
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    await waitFor(() => expect(calls.some((c) => c.call === 'POST /v1/cloudbrowser/t1/approvals/a1/approve')).toBe(true));
  });
});

describe('the viewport report', () => {
  it('sends the settled size once per change and again after a failed send', async () => {
    const observers: (() => void)[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(cb: () => void) {
          observers.push(cb);
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.stubGlobal('devicePixelRatio', 2);
    let failNext = false;
    const calls = backend((call) => {
      if (call.endsWith('/view') && failNext) {
        failNext = false;
        return fail(500, 'busy');
      }
      return call.endsWith('/live') ? json({ seq: Date.now(), running: true }) : json({ approvals: [] });
    });
    render(<CloudBrowserView taskId="t1" onEnded={() => {}} onClose={() => {}} />);
    const area = screen.getByTestId('cloud-browser-picture');
    area.getBoundingClientRect = () => ({ left: 0, top: 0, width: 2000, height: 900, right: 2000, bottom: 900, x: 0, y: 0, toJSON: () => ({}) });
    const reports = () => calls.filter((c) => c.call.endsWith('/view')).map((c) => c.body);
    const resize = async () => {
      act(() => observers.forEach((o) => o()));
      await act(() => new Promise((r) => setTimeout(r, 300)));
    };
    await resize();
    expect(reports()).toEqual([{ width: 1600, height: 900, dpr: 1 }]);
    await resize();
    expect(reports()).toHaveLength(1);
    area.getBoundingClientRect = () => ({ left: 0, top: 0, width: 800, height: 600, right: 800, bottom: 600, x: 0, y: 0, toJSON: () => ({}) });
    failNext = true;
    await resize();
    await resize();
    expect(reports()).toEqual([
      { width: 1600, height: 900, dpr: 1 },
      { width: 800, height: 600, dpr: 2 },
      { width: 800, height: 600, dpr: 2 },
    ]);
  });
});

describe('the cloud browser view buttons', () => {
  it.each([
    [{}, ['Take over', 'Stop']],
    [{ person: true }, ['Hand back to Korvi', 'Stop']],
    [{ lingering: true, linger_left: 90 }, ['Take over', 'Close']],
    [{ lingering: true, linger_left: 90, person: true }, ['Done']],
    [{ ended: true }, ['Reopen', 'Close']],
  ])('a frame %j offers %j', async (extra, names) => {
    backend((call) => (call.endsWith('/live') ? json({ seq: 1, running: true, jpeg: PNG, ...extra }) : json({ approvals: [] })));
    render(<CloudBrowserView taskId="t1" onEnded={() => {}} onClose={() => {}} />);
    await screen.findByRole('img');
    const actions = screen.getByTestId('cloud-browser-view').querySelector('.cb-actions:last-child')!;
    await waitFor(() => expect([...actions.querySelectorAll('button')].map((b) => b.textContent)).toEqual(names));
  });

  it('expands over the page and shrinks when the backdrop is pressed', async () => {
    backend((call) => (call.endsWith('/live') ? json({ seq: 1, running: true, jpeg: PNG }) : json({ approvals: [] })));
    const { container } = render(<CloudBrowserView taskId="t1" onEnded={() => {}} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Expand' }));
    expect(screen.getByRole('button', { name: 'Shrink' }).getAttribute('title')).toBe('Shrink (Esc)');
    fireEvent.mouseDown(container.querySelector('[data-dismiss]')!);
    expect(screen.getByRole('button', { name: 'Expand' })).toBeTruthy();
    expect(container.querySelector('[data-dismiss]')).toBeNull();
  });
});

describe('the cloud browser tabs', () => {
  const chat: ChatTabs = { tabs: [{ id: 'a', ended: false }, { id: 'b', ended: true }], active: 'a' };
  const renderTabs = (stop: () => Response) => {
    const calls = backend((call) => (call.endsWith('/stop') ? stop() : call.endsWith('/live') ? json({ seq: Date.now(), running: true }) : json({ approvals: [] })));
    const props = { onSelect: vi.fn(), onClose: vi.fn(), onCloseAll: vi.fn(), onEnded: vi.fn() };
    render(
      <ConfirmProvider>
        <CloudBrowserTabs chat={chat} {...props} />
      </ConfirmProvider>,
    );
    return { calls, props };
  };

  it('closes every tab once the running one stopped', async () => {
    const { calls, props } = renderTabs(() => json({}));
    expect(screen.getByRole('tab', { name: 'Browser 2 (ended)' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close all' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Stop and close' }));
    await waitFor(() => expect(props.onCloseAll).toHaveBeenCalled());
    expect(calls.filter((c) => c.call.endsWith('/stop')).map((c) => c.call)).toEqual(['POST /v1/cloudbrowser/a/stop']);
  });

  it('keeps a tab whose stop failed and shows the error', async () => {
    const { props } = renderTabs(() => fail(502, 'The cloud browser is unreachable.'));
    fireEvent.click(screen.getByRole('button', { name: 'Close all' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Stop and close' }));
    expect((await screen.findAllByRole('alert')).some((a) => a.textContent === 'The cloud browser is unreachable.')).toBe(true);
    expect(props.onCloseAll).not.toHaveBeenCalled();
    expect(props.onClose.mock.calls).toEqual([['b']]);
  });
});

describe('the local browser card', () => {
  it.each([
    [{ install_progress: 'Downloading 40%', taken_over: true }, 'Setting up', 'Downloading 40%'],
    [{ taken_over: true, stopped: true }, "You're in control", 'Korvi is waiting until you hand back.'],
    [{ stopped: true }, 'Stopped', "Stopped. Korvi won't use the browser again until your next message."],
    [{ action: 'Opening the menu' }, 'Live', 'Opening the menu'],
    [{}, 'Live', 'Ready'],
  ])('%j shows %s', (state, pill, line) => expect(localPill(state)).toMatchObject({ pill, line }));

  it('goes away after more than twenty inactive answers in a row', async () => {
    vi.useFakeTimers();
    let active = true;
    backend(() => json(active ? { active: true, url: 'https://a.example/' } : { active: false }));
    const onInactive = vi.fn();
    render(<LocalBrowserCard conversationId="c1" onInactive={onInactive} />);
    await act(() => vi.advanceTimersByTimeAsync(600));
    active = false;
    await act(() => vi.advanceTimersByTimeAsync(600 * 20));
    expect(onInactive).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(onInactive).toHaveBeenCalledTimes(1);
  });
});

describe('the browser cards and settings', () => {
  it('starts a planned task and opens its browser', async () => {
    const calls = backend(() => json({}));
    const opened: unknown[] = [];
    const listen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener(OPEN_CLOUD_BROWSER, listen);
    render(<BrowserPlanCard card={{ type: 'browser_plan', task_id: 'cb1', title: 'Book a table', host: 'tables.example' }} />);
    expect(screen.getByText('Starts at tables.example')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    expect(await screen.findByText("Started. Watch it in the Korvi's browser panel.")).toBeTruthy();
    window.removeEventListener(OPEN_CLOUD_BROWSER, listen);
    expect(opened).toEqual([{ taskId: 'cb1' }]);
    expect(calls[0].call).toBe('POST /v1/cloudbrowser/cb1/start');
  });

  it('reopens a finished task when asked to show it', async () => {
    backend((call) => (call.endsWith('/live') ? json({ seq: 4, running: false, ended: true }) : call.endsWith('/reopen') ? json({ task_id: 'cb2' }) : json({})));
    const opened: unknown[] = [];
    const listen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener(OPEN_CLOUD_BROWSER, listen);
    render(<BrowserPlanCard card={{ type: 'browser_plan', task_id: 'cb1', status: 'started' }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Show the browser' }));
    await waitFor(() => expect(opened).toEqual([{ taskId: 'cb2' }]));
    window.removeEventListener(OPEN_CLOUD_BROWSER, listen);
  });

  it('offers only this computer while the cloud account is signed out', async () => {
    backend(() => json({ where: 'mac', signed_in: false }));
    render(<BrowserWhereChoice />);
    await screen.findByText('Sign in to your Korvi account to use the cloud browser or your own Chrome.');
    const radios = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(radios.map((r) => [r.value, r.checked, r.disabled])).toEqual([
      ['mac', true, false],
      ['cloud', false, true],
      ['chrome', false, true],
    ]);
  });

  it('saves the blocked sites split at lines and commas', async () => {
    const calls = backend((call, body) => (call.startsWith('PUT') ? json(body) : json({ blocked_sites: ['old.example'] })));
    render(<BrowserSettings />);
    const field = (await screen.findByDisplayValue('old.example')) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: ' a.example ,b.example\n\n c.example ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(calls.find((c) => c.call === 'PUT /v1/browser/settings')?.body).toEqual({ blocked_sites: ['a.example', 'b.example', 'c.example'] }));
  });
});
