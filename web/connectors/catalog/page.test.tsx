import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { ConfirmProvider } from '../../core/confirm';
import { ConnectorsPage } from './ConnectorsPage';
import { splitKeyHelp } from './keyHelp';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: {
    setDeveloperMode: vi.fn(async () => ({})),
    customConnectors: vi.fn(async () => ({ connectors: [], count: 0, max: 10 })),
    connectors: vi.fn(),
    connectorsOverview: vi.fn(),
    setSecret: vi.fn(async () => ({})),
    testConnector: vi.fn(),
    connectMcpPreset: vi.fn(),
    deleteMcpServer: vi.fn(async () => ({})),
    connectorAccounts: vi.fn(async () => ({ connectors: [] })),
    rest: vi.fn(async () => ({ services: [] })),
    curated: vi.fn(async () => []),
    serviceAccounts: vi.fn(async () => []),
    google: vi.fn(async () => ({ configured: false, products: [], accounts: [] })),
    sites: vi.fn(async () => ({ connections: [] })),
    social: vi.fn(async () => ({})),
    messaging: vi.fn(async () => ({})),
    refreshWixSites: vi.fn(async () => ({ sites: [] })),
    wixApiKey: vi.fn(),
    aiServer: vi.fn(async () => ({ url: null })),
  },
}));

const m = vi.mocked(api);
// The first read waits for the page to mount and load, which a busy machine can make slow.
const LOADED = { timeout: 5000 };
const weather = { id: 'openweather', name: 'OpenWeather', status: 'not_connected', available: true, key_label: 'API key', key_help: 'Use a free key.' };
const notion = { id: 'notion', name: 'Notion', status: 'connected', available: true, mcp: { server_id: null, auth_url: null, tools: 3 } };

beforeEach(() => {
  m.connectors.mockResolvedValue({ api: [weather, notion], mcp: [] });
  m.connectorsOverview.mockResolvedValue({
    counts: { connected: 1, connect: 1, coming_soon: 1 },
    groups: [
      { name: 'Data', items: [{ name: 'OpenWeather', state: 'connect', status: 'needs_setup' }] },
      { name: 'Business', items: [{ name: 'Notion', state: 'connected', status: 'connected', identity: 'ana@example.com' }, { name: 'Dropbox', state: 'coming_soon' }] },
    ],
  });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const page = () =>
  render(
    <ConfirmProvider>
      <ConnectorsPage />
    </ConfirmProvider>,
  );

describe('splitKeyHelp', () => {
  it.each([
    ['Just paste it.', { lead: 'Just paste it.', steps: [] }],
    ['Lead. 1) Only one', { lead: 'Lead. 1) Only one', steps: [] }],
    [
      'Get a read key. 1) Open the console 2) Make a key. It starts with sk.',
      { lead: 'Get a read key. It starts with sk.', steps: ['Open the console', 'Make a key.'] },
    ],
  ])('%s', (text, expected) => expect(splitKeyHelp(text)).toEqual(expected));
});

describe('the connectors page', () => {
  it('stores a typed key, tests it, and never keeps it anywhere in the page', async () => {
    m.testConnector.mockResolvedValue({ ...weather, status: 'connected', detail: 'Works.' });
    page();
    const card = (await screen.findByText('OpenWeather', { selector: '.connector-card strong' }, LOADED)).closest('section')!;
    fireEvent.click(within(card).getByRole('button', { name: 'Connect' }));
    const dialog = screen.getByRole('dialog', { name: 'Connect OpenWeather' });
    fireEvent.change(within(dialog).getByLabelText('API key'), { target: { value: '  sk-secret-123 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save and test' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(m.setSecret).toHaveBeenCalledWith('openweather', 'sk-secret-123');
    expect(within(card).getByText('Connected')).toBeTruthy();
    expect(document.body.innerHTML).not.toContain('sk-secret');
    expect(JSON.stringify({ ...localStorage, ...sessionStorage })).not.toContain('sk-secret');
  });

  it('counts the connector as connected in the overview once its key is saved from "Open its form"', async () => {
    m.testConnector.mockResolvedValue({ ...weather, status: 'connected', detail: 'Works.' });
    page();
    const overview = await screen.findByTestId('connector-overview', undefined, LOADED);
    fireEvent.click(within(overview).getByRole('button', { name: 'Connect OpenWeather' }));
    fireEvent.click(within(overview).getByRole('button', { name: 'Open its form' }));
    m.connectorsOverview.mockResolvedValue({
      counts: { connected: 2, coming_soon: 1 },
      groups: [{ name: 'Data', items: [{ name: 'OpenWeather', state: 'connected', status: 'connected' }] }],
    });
    const dialog = screen.getByRole('dialog', { name: 'Connect OpenWeather' });
    fireEvent.change(within(dialog).getByLabelText('API key'), { target: { value: 'sk-1' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save and test' }));
    expect(await within(overview).findByText('2 connected · 1 coming soon')).toBeTruthy();
    expect(within(overview).queryByRole('button', { name: 'Connect OpenWeather' })).toBeNull();
  });

  it('keeps the dialog open with a plain line when the key fails its test', async () => {
    m.testConnector.mockResolvedValue({ ...weather, status: 'error' });
    page();
    fireEvent.click(await screen.findByRole('button', { name: 'Connect' }, LOADED));
    fireEvent.change(screen.getByLabelText('API key'), { target: { value: 'bad' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save and test' }));
    expect((await within(screen.getByRole('dialog')).findByRole('alert')).textContent).toBe("The key didn't work.");
  });

  it('draws Coming soon and Signed in notes in the cards themselves', async () => {
    page();
    const notionCard = (await screen.findByText('Notion', { selector: '.connector-card strong' }, LOADED)).closest('section')!;
    expect((await within(notionCard).findByTestId('who-line')).textContent).toBe('Signed in: ana@example.com');
    expect(screen.getByText(/1 connected · 1 ready to connect · 1 coming soon/)).toBeTruthy();
  });

  it('offers no Disconnect for a preset whose server id is unknown', async () => {
    page();
    fireEvent.click(await screen.findByRole('button', { name: 'Manage' }, LOADED));
    const dialog = await screen.findByRole('dialog', { name: 'Manage Notion' });
    expect(within(dialog).getByText('Notion (signed in)')).toBeTruthy();
    expect(within(dialog).queryByRole('button', { name: 'Disconnect' })).toBeNull();
  });

  it('opens only web addresses a preset hands back', async () => {
    m.connectors.mockResolvedValue({ api: [{ ...notion, status: 'not_connected', mcp: { server_id: null } }], mcp: [] });
    m.connectMcpPreset.mockResolvedValueOnce({ id: 's1', auth_url: 'javascript:alert(1)' });
    page();
    fireEvent.click(await screen.findByRole('button', { name: 'Connect Notion' }, LOADED));
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(openLink).not.toHaveBeenCalled();
    await act(async () => {});
  });

  it('finds X for "tweets" and hides the sections while searching', async () => {
    m.connectorsOverview.mockResolvedValue({ groups: [{ name: 'Social', items: [{ name: 'X', state: 'connect' }, { name: 'Dropbox', state: 'connect' }] }] });
    page();
    fireEvent.change(await screen.findByRole('searchbox', { name: 'Search connectors' }, LOADED), { target: { value: 'tweets' } });
    const results = await screen.findAllByRole('button', { name: /Social · matches “tweets”/ });
    expect(results.map((b) => b.querySelector('strong')?.textContent)).toEqual(['X']);
    expect(screen.queryByTestId('connector-overview')).toBeNull();
  });
});

describe('Wix', () => {
  const wix = { id: 'wix', name: 'Wix', status: 'not_connected', available: true, mcp: { server_id: null, auth_url: null, tools: null } };

  it('connects with an API key when both boxes are filled, and then fetches its sites once', async () => {
    m.connectors.mockResolvedValue({ api: [wix], mcp: [] });
    m.wixApiKey.mockResolvedValue({ status: 'connected' });
    page();
    fireEvent.click(await screen.findByRole('button', { name: "Wix's sign-in didn't work? Use an API key instead" }, LOADED));
    const save = screen.getByRole('button', { name: 'Save on this computer and connect' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Wix API key'), { target: { value: ' IST.abc ' } });
    expect(save.disabled).toBe(true);
    expect(screen.getByText(/both the API key and the account ID/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Account ID'), { target: { value: 'acc-1' } });
    fireEvent.click(save);
    await waitFor(() => expect(m.wixApiKey).toHaveBeenCalledWith('IST.abc', 'acc-1'));
    await waitFor(() => expect(m.refreshWixSites).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('button', { name: "Wix's sign-in didn't work? Use an API key instead" })).toBeNull();
  });

  it.each([
    ['its official server is connected', { api: [], mcp: [{ id: 's1', status: 'connected', url: 'https://mcp.wix.com/mcp' }] }, 1],
    ['a server elsewhere is connected', { api: [], mcp: [{ id: 's1', status: 'connected', url: 'https://mcp.example.com/mcp' }] }, 0],
    ['its official server is still connecting', { api: [], mcp: [{ id: 's1', status: 'connecting', url: 'https://mcp.wix.com/mcp' }] }, 0],
  ])('refreshes its sites when %s: %s times', async (_, list, times) => {
    m.connectors.mockResolvedValue(list);
    page();
    await screen.findByText(/Services Korvi can use/, undefined, LOADED);
    await waitFor(() => expect(m.connectors).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 50));
    expect(m.refreshWixSites).toHaveBeenCalledTimes(times);
  });
});
