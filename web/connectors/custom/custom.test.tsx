import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ConfirmProvider } from '../../core/confirm';
import { ApiForm } from './ApiForm';
import { ConfirmCommandDialog } from './ConfirmCommandDialog';
import { CustomConnectorDialog } from './CustomConnectorDialog';
import { McpServerCard } from './McpServerCard';
import { SnippetForm } from './SnippetForm';
import { authLine, clipDescription, mcpAuthLine, plainHttpHost, toolsLine } from './texts';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: {
    addCustomUrl: vi.fn(async () => ({})),
    addCustomApi: vi.fn(async () => ({})),
    previewSnippet: vi.fn(),
    addSnippet: vi.fn(),
    confirmMcpCommand: vi.fn(async () => ({})),
    refreshMcpServer: vi.fn(),
    toggleMcpTool: vi.fn(async () => ({})),
    replaceCustomKey: vi.fn(async () => ({})),
  },
}));

const m = vi.mocked(api);
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('card lines', () => {
  it.each([
    [0, 0, 'No tools yet'],
    [1, 1, '1 tool on'],
    [3, 3, '3 tools on'],
    [3, 1, '1 of 3 tools on, choose which'],
  ])('%i tools with %i on read "%s"', (total, on, line) => expect(toolsLine(total, on)).toBe(line));

  it.each([
    [{ auth_mode: 'none' }, 'No key'],
    [{ auth_mode: 'bearer' }, 'Key sent as Authorization: Bearer'],
    [{ auth_mode: 'header', auth_name: 'X-Api-Key' }, 'Key sent in the X-Api-Key header'],
    [{ auth_mode: 'query', auth_name: 'token' }, 'Key sent as the token parameter'],
    [{ auth_mode: 'basic' }, 'User name and password (Basic)'],
  ])('a web API sending its key as %o', (item, line) => expect(authLine(item)).toBe(line));

  it.each([
    [{ auth_mode: 'oauth' }, 'Signs in with the service'],
    [{ auth_mode: 'key', header_names: ['Authorization'] }, 'API key in Authorization: Bearer'],
    [{ auth_mode: 'key', header_names: ['X-Key'] }, 'API key in the X-Key header'],
    [{ auth_mode: 'key', header_names: [] }, 'API key in the Authorization header'],
    [{ auth_mode: 'headers', header_names: ['A', 'B'] }, 'Custom headers: A, B'],
    [{ transport: 'stdio', env_names: ['TOKEN', 'REGION'] }, 'Local command · settings: TOKEN, REGION'],
    [{ transport: 'stdio' }, 'Local command'],
    [{ transport: 'http' }, 'No sign-in'],
  ])('an MCP server signing in as %o', (server, line) => expect(mcpAuthLine(server)).toBe(line));

  it('cuts a tool description of 241 characters to 240 and an ellipsis, and keeps 240 whole', () => {
    expect(clipDescription('a'.repeat(241))).toBe(`${'a'.repeat(240)}…`);
    expect(clipDescription('b'.repeat(240))).toBe('b'.repeat(240));
  });

  it.each([
    ['http://mcp.example.com/mcp', 'mcp.example.com'],
    ['http://10.0.0.4:8080/mcp', '10.0.0.4:8080'],
    ['https://mcp.example.com/mcp', null],
    ['http://127.0.0.1:3000/mcp', null],
    ['http://localhost:3000/mcp', null],
    ['http://[::1]:3000/mcp', null],
    ['not an address', null],
  ])('a key sent to %s travels in the clear to %s', (url, host) => expect(plainHttpHost(url)).toBe(host));
});

const dialog = () =>
  render(
    <ConfirmProvider>
      <CustomConnectorDialog initialName="Acme" onClose={() => {}} onAdded={() => {}} />
    </ConfirmProvider>,
  );

const choose = (title: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(title) }));
const type = (label: string | RegExp, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the URL form', () => {
  it('makes at most five header rows, and removing one brings the add button back', () => {
    dialog();
    choose('From a URL');
    fireEvent.click(screen.getByLabelText('Custom headers'));
    for (let i = 0; i < 4; i += 1) fireEvent.click(screen.getByRole('button', { name: 'Add a header' }));
    expect(screen.getAllByRole('button', { name: 'Remove header' })).toHaveLength(5);
    expect(screen.queryByRole('button', { name: 'Add a header' })).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove header' })[2]);
    expect(screen.getByRole('button', { name: 'Add a header' })).toBeTruthy();
  });

  it('sends an empty header name for a key, and only named header rows', async () => {
    dialog();
    choose('From a URL');
    type('Server URL', 'https://mcp.example.com/mcp');
    fireEvent.click(screen.getByLabelText('API key / token'));
    expect(screen.getByRole('note').textContent).toBe('Fill in the name, the address and the key to continue.');
    type('API key or token', 'sk-1');
    fireEvent.click(screen.getByRole('button', { name: 'Add and connect' }));
    await waitFor(() => expect(m.addCustomUrl).toHaveBeenCalled());
    expect(m.addCustomUrl.mock.calls[0][0]).toMatchObject({ name: 'Acme', auth: 'key', key: 'sk-1', key_header: '', headers: [] });
  });

  it.each([
    ['http://mcp.example.com/mcp', true],
    ['http://127.0.0.1:9000/mcp', false],
    ['https://mcp.example.com/mcp', false],
  ])('warns before a key goes to %s over plain http: %s', async (url, warns) => {
    dialog();
    choose('From a URL');
    type('Server URL', url);
    fireEvent.click(screen.getByLabelText('API key / token'));
    type('API key or token', 'sk-1');
    fireEvent.click(screen.getByRole('button', { name: 'Add and connect' }));
    if (warns) {
      const ask = await screen.findByRole('alertdialog', { name: 'Send the key without encryption?' });
      fireEvent.click(within(ask).getByRole('button', { name: 'Cancel' }));
      await waitFor(() => expect(screen.queryByRole('alertdialog', { name: 'Send the key without encryption?' })).toBeNull());
      expect(m.addCustomUrl).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(m.addCustomUrl).toHaveBeenCalled());
    }
  });
});

describe('the web API form', () => {
  it('warns before a key goes to a remote plain http address', async () => {
    dialog();
    choose('A web API');
    type('Base URL', 'http://api.example.com');
    type('API key', 'k');
    fireEvent.click(screen.getByRole('button', { name: 'Add and test' }));
    expect(await screen.findByRole('alertdialog', { name: 'Send the key without encryption?' })).toBeTruthy();
    expect(m.addCustomApi).not.toHaveBeenCalled();
  });

  it('sends empty spec texts with No spec, whatever the hidden boxes held', async () => {
    render(<ApiForm initialName="Acme" onAdded={() => {}} sendKey={async () => true} />);
    type('Base URL', 'https://api.example.com');
    fireEvent.click(screen.getByLabelText(/From a URL/));
    type('Spec URL', 'https://api.example.com/openapi.json');
    fireEvent.click(screen.getByLabelText(/Paste the file/));
    type('Spec (JSON or YAML)', '{"paths":{}}');
    fireEvent.click(screen.getByLabelText(/No spec/));
    fireEvent.click(screen.getByRole('button', { name: 'Add and test' }));
    await waitFor(() => expect(m.addCustomApi).toHaveBeenCalled());
    expect(m.addCustomApi.mock.calls[0][0]).toMatchObject({ spec_url: '', spec_text: '' });
  });
});

const server = (over: object = {}) => ({ name: 'files', kind: 'command', transport: 'stdio', command_line: 'node files.mjs', env: [], headers: [], query: [], ...over });

describe('the snippet form', () => {
  it('shows a snippet whose only server is blocked unticked and disabled, with Add off', async () => {
    m.previewSnippet.mockResolvedValue({ token: 't1', servers: [server({ blocked: 'It runs a shell script.' })] });
    render(<SnippetForm onAdded={() => {}} />);
    type('Setup snippet', '{"mcpServers":{}}');
    fireEvent.click(screen.getByRole('button', { name: 'Read the snippet' }));
    const box = (await screen.findByRole('checkbox')) as HTMLInputElement;
    expect([box.checked, box.disabled]).toEqual([false, true]);
    expect((screen.getByRole('button', { name: /Add/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('note').textContent).toBe('Tick at least one connector first.');
  });

  it('tries again with the token of a fresh reading after a failure', async () => {
    m.previewSnippet.mockResolvedValueOnce({ token: 't1', servers: [server({ env: [{ name: 'API_KEY', placeholder: true, hint: 'your key', secret: true }] })] });
    m.previewSnippet.mockResolvedValueOnce({ token: 't2', servers: [server()] });
    m.addSnippet.mockRejectedValueOnce(new Error('409: Try again.')).mockResolvedValueOnce({});
    const onAdded = vi.fn();
    render(<SnippetForm onAdded={onAdded} />);
    type('Setup snippet', '{"mcpServers":{}}');
    fireEvent.click(screen.getByRole('button', { name: 'Read the snippet' }));
    fireEvent.change(await screen.findByLabelText('Fill in API_KEY'), { target: { value: 'sk-9' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add it' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Try again.');
    await waitFor(() => expect(m.previewSnippet).toHaveBeenCalledTimes(2));
    fireEvent.click(screen.getByRole('button', { name: 'Add it' }));
    await waitFor(() => expect(onAdded).toHaveBeenCalled());
    expect(m.addSnippet.mock.calls.map((c) => c[0])).toEqual(['t1', 't2']);
    expect(m.addSnippet.mock.calls[1].slice(1)).toEqual([[0], { '0': { 'env:API_KEY': 'sk-9' } }]);
  });
});

describe('running a local command', () => {
  const waiting = { id: 'm1', name: 'files', status: 'needs_confirmation', transport: 'stdio', command_line: 'node files.mjs', confirmed: false, origin: 'snippet' };

  it('offers Review command and no refresh until the command is confirmed', () => {
    render(
      <ConfirmProvider>
        <McpServerCard server={waiting} onChange={() => {}} guard={async (f) => void (await f())} onConfirm={() => {}} onRemoved={() => {}} />
      </ConfirmProvider>,
    );
    expect(screen.getByRole('button', { name: 'Review command' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Refresh tools|Try again/ })).toBeNull();
  });

  it('confirms exactly the line it showed', async () => {
    const onConfirmed = vi.fn();
    render(<ConfirmCommandDialog server={waiting} onClose={() => {}} onConfirmed={onConfirmed} />);
    expect(screen.getByText('node files.mjs').className).toBe('command-preview');
    fireEvent.click(screen.getByRole('button', { name: 'Run it' }));
    await waitFor(() => expect(onConfirmed).toHaveBeenCalled());
    expect(m.confirmMcpCommand).toHaveBeenCalledWith('m1', 'node files.mjs');
  });

  it('cannot run a server that has no command line to show', () => {
    render(<ConfirmCommandDialog server={{ ...waiting, command_line: null }} onClose={() => {}} onConfirmed={() => {}} />);
    const run = screen.getByRole('button', { name: 'Run it' }) as HTMLButtonElement;
    fireEvent.click(run);
    expect(run.disabled).toBe(true);
    expect(m.confirmMcpCommand).not.toHaveBeenCalled();
  });
});

describe('an MCP server card', () => {
  const connected = {
    id: 'm2',
    name: 'Acme',
    status: 'connected',
    transport: 'http',
    url: 'https://mcp.acme.test/mcp',
    origin: 'url',
    auth_mode: 'key',
    header_names: ['X-Acme-Key'],
    key_saved: true,
    confirmed: true,
    tools_on: 3,
    tools: [
      { name: 'find', read_only: true, enabled: true },
      { name: 'wipe', tier: 'always', enabled: true },
      { name: 'add', tier: 'ask', enabled: true },
      { name: 'move', tier: 'ask', enabled: false },
    ],
  };
  const card = () =>
    render(
      <ConfirmProvider>
        <McpServerCard server={connected} onChange={() => {}} guard={async (f) => void (await f())} onConfirm={() => {}} onRemoved={() => {}} />
      </ConfirmProvider>,
    );

  it('offers Always allow only for an enabled tool that asks first, and sends it on its own', async () => {
    card();
    fireEvent.click(screen.getByRole('button', { name: 'Expand Acme tools' }));
    const boxes = screen.getAllByRole('checkbox', { name: /Always allow this tool/ });
    expect(boxes.map((b) => b.closest('li')?.querySelector('strong')?.textContent)).toEqual(['add']);
    fireEvent.click(boxes[0]);
    await waitFor(() => expect(m.toggleMcpTool).toHaveBeenCalledWith('m2', 'add', { always_allow: true }));
  });

  it('replaces the key under the first header name', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    card();
    expect(screen.getByText(/API key in the X-Acme-Key header/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Replace' }));
    fireEvent.change(screen.getByPlaceholderText('New value for X-Acme-Key'), { target: { value: 'k2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(m.replaceCustomKey).toHaveBeenCalledWith('mcp', 'm2', { key: 'k2', key_header: 'X-Acme-Key' }));
    // The open key form's note must not land inside a paragraph (invalid markup).
    expect(errors.mock.calls.flat().join(' ')).not.toMatch(/cannot be a descendant/);
    errors.mockRestore();
  });
});
