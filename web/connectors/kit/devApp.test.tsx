import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { DeveloperAppPanel } from './DeveloperAppPanel';

vi.mock('../../core/apiTable', () => ({ api: { socialApp: vi.fn(async () => ({})) } }));
afterEach(cleanup);

const base = { key: 'slack', name: 'Slack', idLabel: 'Client ID', steps: ['Open the console', 'Make an app'] };

describe('DeveloperAppPanel', () => {
  it.each([
    ['Client secret', 'Needs a developer app first: fill in the Client ID and the Client secret below.'],
    [null, 'Needs a developer app first: fill in the Client ID below.'],
  ])('with secret label %s explains the switched-off button', (secretLabel, why) => {
    render(<DeveloperAppPanel guide={{ ...base, secretLabel }} />);
    expect(screen.getByRole('note').textContent).toBe(why);
  });

  it('saves only the ID when no secret is asked, and empties the box', async () => {
    const onSaved = vi.fn();
    render(<DeveloperAppPanel guide={{ ...base, secretLabel: null }} onSaved={onSaved} />);
    const box = screen.getByLabelText('Client ID') as HTMLInputElement;
    fireEvent.change(box, { target: { value: ' abc ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save on this computer' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(vi.mocked(api.socialApp)).toHaveBeenCalledWith('slack', 'abc', '');
    expect(box.value).toBe('');
  });
});
