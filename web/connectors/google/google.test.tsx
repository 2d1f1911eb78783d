import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { GoogleCard, type GoogleView, signInDone } from './GoogleCard';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({ api: { google: vi.fn(), googleConnect: vi.fn(async () => ({ auth_url: 'http://127.0.0.1:9/_fake/authorize?state=s' })) } }));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const product = (key: string, classes: string[] = []) => ({ key, label: key.toUpperCase(), classes });
const view: GoogleView = {
  configured: true,
  products: [product('gmail', ['restricted']), product('calendar', ['sensitive']), product('drive'), product('contacts'), product('ads')],
  accounts: [{ id: 'g1', email: 'ann@gmail.com', is_default: true, status: 'connected', products: ['gmail', 'ads'] }],
};

describe('the Google card', () => {
  it('adds products to an account: what it has stays ticked and off, and only the new ones are asked for', async () => {
    vi.mocked(api.google).mockResolvedValue(view);
    render(<GoogleCard />);
    fireEvent.click(await screen.findByRole('button', { name: 'Add products' }));
    const panel = within(document.querySelector('.google-add') as HTMLElement);
    const gmail = panel.getByRole('checkbox', { name: /GMAIL/ }) as HTMLInputElement;
    expect([gmail.checked, gmail.disabled]).toEqual([true, true]);
    expect(panel.getByText('Restricted scope')).toBeTruthy();
    fireEvent.click(panel.getByRole('checkbox', { name: /CONTACTS/ }));
    fireEvent.click(panel.getByRole('button', { name: 'Continue in the browser' }));
    await waitFor(() => expect(openLink).toHaveBeenCalledWith('http://127.0.0.1:9/_fake/authorize?state=s'));
    expect(vi.mocked(api.googleConnect)).toHaveBeenCalledWith(['calendar', 'drive'], 'g1');
    expect(screen.getByRole('status').textContent).toContain('Waiting for you to finish signing in in the browser…');
  });

  it('asks for the one-time client before any account, with the address Google sends the browser back to', async () => {
    vi.mocked(api.google).mockResolvedValue({ ...view, configured: false, accounts: [], redirect_uri: 'http://127.0.0.1:8000/cb' });
    render(<GoogleCard />);
    expect((await screen.findByRole('button', { name: 'Save on this computer' })) as HTMLButtonElement).toHaveProperty('disabled', true);
    expect(screen.getByText(/Korvi signs in through http:\/\/127\.0\.0\.1:8000\/cb;/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Connect Google' })).toBeNull();
  });

  const account = (status: string, products: string[]) => ({ accounts: [{ id: 'g1', email: 'a', status, products }] });
  it.each([
    ['a new account once one more is connected', account('connected', []), { account: null, connectedBefore: 0, products: ['gmail'] }, true],
    ['not for an account that was already connected', account('connected', []), { account: null, connectedBefore: 1, products: ['gmail'] }, false],
    ['an account once it has every product asked for', account('connected', ['gmail', 'drive']), { account: 'g1', connectedBefore: 1, products: ['drive'] }, true],
    ['not while the new product is missing', account('connected', ['gmail']), { account: 'g1', connectedBefore: 1, products: ['drive'] }, false],
    ['not while the sign-in is still expired', account('needs_reconnect', ['gmail']), { account: 'g1', connectedBefore: 0, products: ['gmail'] }, false],
  ])('the sign-in wait ends for %s', (_, v, w, done) => expect(signInDone(v, w)).toBe(done));
});
