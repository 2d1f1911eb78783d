import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { AwayPlanCard, CarStatusCard } from './ChatCards';
import { HomeAlertDialog } from './HomeAlertDialog';
import { HomeConnectionsSection } from './HomeConnectionsSection';
import { NestCard } from './NestCard';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

type Route = (body: unknown) => Response;

// Answers each "METHOD path" from `routes`; anything else is an empty object.
function backend(routes: Record<string, Route | unknown>) {
  const sent: string[] = [];
  fakeFetch(json({})).mockImplementation(async (url: string, init?: RequestInit) => {
    const key = `${init?.method ?? 'GET'} ${new URL(url, 'http://127.0.0.1').pathname}`;
    sent.push(key);
    const r = routes[key];
    if (typeof r === 'function') return (r as Route)(init?.body ? JSON.parse(String(init.body)) : null);
    return json(r ?? {});
  });
  return sent;
}

const lights = { rooms: [{ devices: [{ kind: 'light' }, { kind: 'light' }, { kind: 'lock' }] }] };

describe('pairing a Hue Bridge', () => {
  it('offers the address box when nothing is found, says why pairing failed, then reports the lights', async () => {
    let home: Record<string, unknown> = { connections: [] };
    let pair: Route = () => json({ detail: 'Press the button on the Hue Bridge first' }, 400);
    backend({ 'GET /v1/home': () => json(home), 'POST /v1/home/hue/discover': { bridges: [] }, 'POST /v1/home/hue/pair': (b: unknown) => pair(b) });
    render(<HomeConnectionsSection />);
    fireEvent.click(await screen.findByRole('button', { name: /Find my Hue Bridge/ }));
    expect(await screen.findByText(/No bridge found automatically/)).toBeTruthy();
    const box = screen.getByPlaceholderText('192.168.1.20') as HTMLInputElement;
    expect(box.value).toBe('');
    expect((screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(box, { target: { value: ' 10.0.0.2 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect((await screen.findByTestId('hue-pair-problem')).textContent).toBe(
      "The bridge button wasn't pressed in time. Press it and click Continue within 30 seconds.",
    );

    pair = (b) => {
      expect(b).toEqual({ ip: '10.0.0.2' });
      home = { ...lights, connections: [{ id: 'hue-1', platform: 'hue', label: 'Hue Bridge', status: 'ok', info: { bridge_id: 'b1' } }] };
      return json({ id: 'hue-1' });
    };
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect((await screen.findByTestId('hue-pair-result')).textContent).toBe('Connected to your Hue Bridge (2 lights).');
    expect(await screen.findByText(/bridge b1/)).toBeTruthy();

    // Pairing the same bridge again finds its connection.
    fireEvent.click(screen.getByRole('button', { name: /Find my Hue Bridge/ }));
    fireEvent.change(await screen.findByPlaceholderText('192.168.1.20'), { target: { value: '10.0.0.2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect((await screen.findByTestId('hue-pair-result')).textContent).toBe('This bridge is already connected.');
  });

  it('reads a test reply with no detail as working', async () => {
    backend({
      'GET /v1/home': { connections: [{ id: 'ha-1', platform: 'ha', label: 'Home Assistant', url: 'http://ha.local:8123', info: { version: '2026.3.1', mcp: true } }] },
      'POST /v1/home/connections/ha-1/test': { status: 'ok' },
    });
    render(
      <ConfirmProvider>
        <HomeConnectionsSection />
      </ConfirmProvider>,
    );
    expect(await screen.findByText(/http:\/\/ha.local:8123 · Home Assistant 2026.3.1 · MCP server on · not updated yet/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    expect(await screen.findByText('Home Assistant: works.')).toBeTruthy();
  });
});

it('shows the six newest Nest events and plays a clip muted in place of its button', async () => {
  const events = Array.from({ length: 7 }, (_, i) => ({ id: `e${i}`, kind: 'person', device: 'Front door', device_id: 'cam', event_id: `ev${i}`, clip: true }));
  backend({ 'GET /v1/home/nest': { connected: true, keep_days: 14, events }, 'POST /v1/home/nest/devices/cam/events/ev0/image': { url: 'data:video/mp4;base64,AAAA' } });
  const { container } = render(<NestCard />);
  expect(await screen.findAllByTestId('nest-event')).toHaveLength(6);
  fireEvent.click(within(screen.getAllByTestId('nest-event')[0]).getByRole('button', { name: 'Play the clip' }));
  await waitFor(() => expect(container.querySelector('video')).toBeTruthy());
  expect(container.querySelector('video')?.muted).toBe(true);
});

describe('chat cards', () => {
  it.each([
    [{ age_s: 7200, data: { battery_level: 78, battery_range: 241.4, locked: false } }, ['As of 2 hours ago', '78% · 241 mi', 'Unlocked']],
    [{ age_s: 172_800, data: {} }, ['As of 2 days ago']],
    [{ needs_wake: true, age_s: 30, data: { battery_level: 50 } }, ['The car is asleep.']],
  ])('a car card %o reads %j', (card, lines) => {
    const { container } = render(<CarStatusCard card={{ name: 'Model 3', ...card }} />);
    for (const line of lines) expect(container.textContent).toContain(line);
  });

  it('an away plan without a date says no until', () => {
    const { container } = render(<AwayPlanCard card={{ until: 'soon', items: ['Doors'] }} />);
    expect(container.textContent).not.toContain('until');
  });
});

describe('the home alert dialog', () => {
  it('opens an alert with its camera picture', async () => {
    backend({
      'GET /v1/home/away/alerts/al1': { text: 'Someone is at the door', at: '2026-06-13T18:05:00Z', device: 'Front door', camera: 'cam', event_id: 'ev1' },
      'POST /v1/home/nest/devices/cam/events/ev1/image': { url: 'data:image/png;base64,AAAA' },
    });
    render(<HomeAlertDialog data={{ away: 'alert', alert_id: 'al1' }} onClose={() => {}} />);
    expect(await screen.findByRole('heading', { name: 'Someone is at the door' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Show the camera picture/ }));
    expect(await screen.findByAltText('Camera snapshot')).toBeTruthy();
  });

  it.each([
    [{ active: true, summary_today: 'The door opened twice.' }, 'The door opened twice.'],
    [{ active: true, summary_today: '' }, 'Nothing yet today.'],
    [{ active: false }, 'Away mode has ended.'],
  ])('without an alert shows the day: %o', async (away, line) => {
    backend({ 'GET /v1/home/away': away });
    render(<HomeAlertDialog data={{}} onClose={() => {}} />);
    expect(await screen.findByText(line)).toBeTruthy();
  });
});
