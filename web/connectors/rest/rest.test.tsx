import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ConfirmProvider } from '../../core/confirm';
import { RestServicesSection } from './RestServicesSection';
import { type RestService, restAction, restGroups, restStatus } from './restTable';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: {
    rest: vi.fn(),
    curated: vi.fn(async () => [
      { id: 'asana', name: 'Asana', group: 'Work', auth: 'oauth', status: 'needs_setup' },
      { id: 'apollo', name: 'Apollo', group: 'Marketing', auth: 'api_key', status: 'needs_setup' },
    ]),
    restConsent: vi.fn(async () => ({})),
    restKey: vi.fn(async () => ({})),
    restConnect: vi.fn(async () => ({ auth_url: 'http://127.0.0.1:8000/_fake/authorize?state=s' })),
    namecheapIp: vi.fn(),
    connectorAccounts: vi.fn(async () => ({ connectors: [] })),
  },
}));

const m = vi.mocked(api);
const LOADED = { timeout: 5000 };
const svc = (over: Partial<RestService>): RestService => ({ id: 'x', name: 'X', group: 'Work', status: 'not_connected', ready: true, ...over });
const oura = svc({ id: 'oura', name: 'Oura', group: 'Health', sensitive: true, consented: false, consent: 'Korvi reads your sleep.' });
const namecheap = svc({
  id: 'namecheap',
  name: 'Namecheap',
  group: 'Domains & hosting',
  key_fields: [
    { name: 'api_user', label: 'API user' },
    { name: 'api_key', label: 'API key', secret: true },
    { name: 'client_ip', label: 'Whitelisted IP', optional: true },
  ],
});

beforeEach(() => m.rest.mockResolvedValue({ services: [oura, namecheap] }));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const section = () =>
  render(
    <ConfirmProvider>
      <RestServicesSection />
    </ConfirmProvider>,
  );

describe('REST service rules', () => {
  it.each([
    [{ status: 'not_possible' }, 'Not available', 'muted'],
    [{ off: true, status: 'connected' }, 'Off', 'muted'],
    [{ status: 'connected' }, 'Connected', 'ok'],
    [{ status: 'needs_reconnect' }, 'Reconnect', 'warn'],
    [{ status: 'whatever' }, 'Not connected', 'muted'],
  ])('%o shows the pill %s', (over, label, tone) => expect(restStatus(svc(over))).toEqual([label, tone]));

  it.each([
    [{ key_fields: [{ name: 'k', label: 'K' }], status: 'connected' }, 'key', 'Add another X account'],
    [{ key_fields: [{ name: 'k', label: 'K' }], status: 'needs_reconnect' }, 'key', 'Reconnect X'],
    [{ key_fields: [{ name: 'k', label: 'K' }], off: true }, 'none', ''],
    [{ status: 'not_possible' }, 'none', ''],
    [{ sensitive: true, consented: false }, 'consent', 'Read and agree to connect'],
    [{ sensitive: true, consented: true }, 'connect', 'Connect X'],
    [{}, 'connect', 'Connect X'],
  ])('%o acts as %s', (over, kind, label) => expect(restAction(svc(over))).toEqual({ kind, label }));
});

describe('the REST services section', () => {
  it('shows every group heading and text, even without services', async () => {
    section();
    for (const [group, text] of restGroups) {
      const heading = await screen.findByRole('heading', { name: group }, LOADED);
      expect(heading.id).toBe(`rest-${group.toLowerCase()}`);
      expect(screen.getByText(text)).toBeTruthy();
    }
  });

  it('draws the curated rows of its groups first in their grid and leaves the others out', async () => {
    section();
    const work = (await screen.findByRole('heading', { name: 'Work' }, LOADED)).closest('section')!;
    expect(await within(work).findByRole('button', { name: 'Connect Asana' })).toBeTruthy();
    expect(screen.queryByText('Apollo')).toBeNull();
  });

  it('asks for consent before a health sign-in, and agreeing sends it and reloads', async () => {
    section();
    fireEvent.click(await screen.findByRole('button', { name: 'Read and agree to connect' }, LOADED));
    expect(screen.getByText('Korvi reads your sleep.')).toBeTruthy();
    m.rest.mockResolvedValue({ services: [{ ...oura, consented: true }, namecheap] });
    fireEvent.click(screen.getByRole('button', { name: 'I agree' }));
    expect(await screen.findByRole('button', { name: 'Connect Oura' })).toBeTruthy();
    expect(m.restConsent).toHaveBeenCalledWith('oura', true);
    expect(screen.queryByText('Korvi reads your sleep.')).toBeNull();
  });

  it('sends the key fields once every required box is filled, then closes the form', async () => {
    section();
    fireEvent.click(await screen.findByRole('button', { name: 'Connect Namecheap' }, LOADED));
    const form = document.querySelector('.key-form') as HTMLElement;
    const go = within(form).getByRole('button', { name: 'Check and connect' }) as HTMLButtonElement;
    fireEvent.change(within(form).getByLabelText('API user'), { target: { value: 'ana' } });
    expect([go.disabled, within(form).getByRole('note').textContent]).toEqual([true, 'Fill in every box above to continue.']);
    fireEvent.change(within(form).getByLabelText('API key'), { target: { value: 'k-1' } });
    fireEvent.click(go);
    await waitFor(() => expect(document.querySelector('.key-form')).toBeNull());
    expect(m.restKey).toHaveBeenCalledWith('namecheap', { api_user: 'ana', api_key: 'k-1' });
  });

  it.each([
    ['203.0.113.9', 'Your current internet address is 203.0.113.9. Add exactly this under Whitelisted IPs on Namecheap.'],
    [null, 'Korvi couldn’t look up your internet address. Search “what is my IP” and use the IPv4 one (four numbers with dots).'],
  ])('helps with the Namecheap address when the lookup gives %s', async (ip, lead) => {
    m.namecheapIp.mockResolvedValue({ ip, steps: ['Open API access'], warning: null, sandbox: null });
    section();
    fireEvent.click(await screen.findByRole('button', { name: 'Connect Namecheap' }, LOADED));
    fireEvent.click(screen.getByRole('button', { name: 'Show my IP and the steps' }));
    await waitFor(() => expect(document.querySelector('.namecheap-guide')).not.toBeNull());
    const guide = document.querySelector('.namecheap-guide') as HTMLElement;
    expect(guide.querySelector('p')?.textContent).toBe(lead);
    expect(within(guide).getByText('Open API access')).toBeTruthy();
  });
});
