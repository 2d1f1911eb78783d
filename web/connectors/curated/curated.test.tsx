import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ConfirmProvider } from '../../core/confirm';
import { CuratedRow } from './CuratedRow';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({ api: { curatedApiKey: vi.fn(async () => ({})), curatedConnect: vi.fn(async () => ({})) } }));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const row = (over: object) => ({ id: 'svc', name: 'Svc', status: 'needs_setup', key_label: 'Svc key', ...over });
const draw = (over: object, onChanged = () => {}) => render(<CuratedRow row={row(over)} onChanged={onChanged} onError={() => {}} onDisconnect={() => {}} />);

describe('a curated row', () => {
  it.each([
    ['api_key', false, true, false],
    ['oauth', true, false, false],
    ['both', true, false, true],
  ])('with auth %s: sign-in %s, key box at once %s, "Use an API key instead" %s', (auth, signIn, keyBox, keyLink) => {
    draw({ auth });
    expect(!!screen.queryByRole('button', { name: 'Connect Svc' })).toBe(signIn);
    expect(!!screen.queryByLabelText('Svc key')).toBe(keyBox);
    expect(!!screen.queryByRole('button', { name: 'Use an API key instead' })).toBe(keyLink);
  });

  it('needs the n8n address before it sends the trimmed key with it', async () => {
    const onChanged = vi.fn();
    draw({ id: 'n8n', name: 'n8n', auth: 'api_key', key_label: null }, onChanged);
    fireEvent.change(screen.getByLabelText('API key'), { target: { value: ' k-1 ' } });
    const save = screen.getByRole('button', { name: 'Save on this computer and connect' }) as HTMLButtonElement;
    expect([save.disabled, screen.getByRole('note').textContent]).toEqual([true, 'Fill in the n8n address to continue.']);
    fireEvent.change(screen.getByLabelText('n8n address'), { target: { value: 'https://n8n.example.com' } });
    fireEvent.click(save);
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(vi.mocked(api.curatedApiKey)).toHaveBeenCalledWith('n8n', 'k-1', { sandbox: false, url: 'https://n8n.example.com' });
  });

  it.each([
    ['http://n8n.lan:5678', true],
    ['http://127.0.0.1:5678', false],
    ['https://n8n.example.com', false],
  ])('asks before the n8n key goes to %s in the clear: %s', async (url, asks) => {
    render(
      <ConfirmProvider>
        <CuratedRow row={row({ id: 'n8n', name: 'n8n', auth: 'api_key', key_label: null })} onChanged={() => {}} onError={() => {}} onDisconnect={() => {}} />
      </ConfirmProvider>,
    );
    fireEvent.change(screen.getByLabelText('API key'), { target: { value: 'k-1' } });
    fireEvent.change(screen.getByLabelText('n8n address'), { target: { value: url } });
    fireEvent.click(screen.getByRole('button', { name: 'Save on this computer and connect' }));
    if (asks) {
      expect(await screen.findByText('Send the key without encryption?')).toBeTruthy();
      expect(vi.mocked(api.curatedApiKey)).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(vi.mocked(api.curatedApiKey)).toHaveBeenCalled());
    }
  });
});
