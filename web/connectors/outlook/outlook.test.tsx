import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { OutlookCard } from './OutlookCard';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: { setOutlookClient: vi.fn(async () => ({})), outlookStart: vi.fn(async () => ({ auth_url: 'http://127.0.0.1:9/_fake/authorize?state=o' })) },
}));
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the Outlook card', () => {
  it.each([
    ['signs in with the saved app without typing its ID again', '', 'Sign in', undefined],
    ['saves the trimmed ID first, then signs in', ' 1a2b3c4d-0000-1111-2222-333344445555 ', 'Save and sign in', '1a2b3c4d-0000-1111-2222-333344445555'],
  ])('%s', async (_, typed, button, saved) => {
    render(<OutlookCard accounts={[]} onChanged={() => {}} onError={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Outlook' }));
    expect((screen.getByRole('button', { name: 'Save and sign in' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Application (client) ID'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(openLink).toHaveBeenCalledWith('http://127.0.0.1:9/_fake/authorize?state=o'));
    if (saved) expect(vi.mocked(api.setOutlookClient)).toHaveBeenCalledWith(saved);
    else expect(vi.mocked(api.setOutlookClient)).not.toHaveBeenCalled();
  });
});
