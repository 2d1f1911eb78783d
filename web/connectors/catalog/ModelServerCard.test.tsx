import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ModelServerCard } from './ModelServerCard';

vi.mock('../../core/apiTable', () => ({
  api: {
    aiServer: vi.fn(),
    setAiServer: vi.fn(),
    modelCheck: vi.fn(),
    modelOptions: vi.fn(),
    setModelChoice: vi.fn(async () => ({})),
  },
}));

const m = vi.mocked(api);
const LOCAL = 'http://127.0.0.1:11434';
const twoModels = { provider: 'local', models: [{ id: 'small', name: 'small' }, { id: 'large', name: 'large' }], choice: null };

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const ui = {
  address: () => screen.getByLabelText('Address') as HTMLInputElement,
  save: () => screen.getByRole('button', { name: 'Save' }),
  type(text: string) {
    fireEvent.change(ui.address(), { target: { value: text } });
  },
};

describe('the model server card', () => {
  it('saves the typed address, trimmed, and says whether the server answers', async () => {
    m.aiServer.mockResolvedValue({ url: null });
    m.setAiServer.mockResolvedValue({ url: LOCAL });
    m.modelCheck.mockResolvedValue({ services: [{ provider: 'local', ok: true, models: 2 }] });
    m.modelOptions.mockResolvedValue(twoModels);
    render(<ModelServerCard />);
    await waitFor(() => expect(m.aiServer).toHaveBeenCalled());
    expect(screen.getByText('Not set up')).toBeTruthy();
    expect((ui.save() as HTMLButtonElement).disabled).toBe(true);

    ui.type(`  ${LOCAL}/v1 `);
    fireEvent.click(ui.save());
    await screen.findByText('Saved. The server answers and offers 2 models.');
    expect(m.setAiServer).toHaveBeenCalledWith(`${LOCAL}/v1`);
    expect(m.modelCheck).toHaveBeenCalledWith(true);
    expect(ui.address().value).toBe(LOCAL);
    expect(screen.getByText('Address saved')).toBeTruthy();

    // The model it answers with when a chat names none.
    fireEvent.change(await screen.findByLabelText('Model'), { target: { value: 'large' } });
    await waitFor(() => expect(m.setModelChoice).toHaveBeenCalledWith('local', 'large'));
  });

  it.each([
    ['a refused address', () => m.setAiServer.mockRejectedValue(new Error('422: Use an address on this computer.')), 'Use an address on this computer.'],
    [
      'a server that does not answer',
      () => {
        m.setAiServer.mockResolvedValue({ url: LOCAL });
        m.modelCheck.mockResolvedValue({ services: [{ provider: 'local', ok: false, detail: "It can't be reached." }] });
        m.modelOptions.mockRejectedValue(new Error("502: It can't be reached."));
      },
      "Saved, but it didn't answer: It can't be reached.",
    ],
  ])('shows %s as a problem', async (_name, arrange, shown) => {
    m.aiServer.mockResolvedValue({ url: null });
    arrange();
    render(<ModelServerCard />);
    await waitFor(() => expect(m.aiServer).toHaveBeenCalled());
    ui.type('http://example.com');
    fireEvent.keyDown(ui.address(), { key: 'Enter' });
    const line = await screen.findByText(shown);
    expect(line.className).toContain('bad');
  });

  it('removes a saved address', async () => {
    m.aiServer.mockResolvedValue({ url: LOCAL });
    m.modelOptions.mockResolvedValue(twoModels);
    m.setAiServer.mockResolvedValue({ url: null });
    render(<ModelServerCard />);
    await waitFor(() => expect(ui.address().value).toBe(LOCAL));
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await screen.findByText('Removed. Korvi no longer asks that server.');
    expect(m.setAiServer).toHaveBeenCalledWith('');
    expect(ui.address().value).toBe('');
    expect(screen.queryByLabelText('Model')).toBeNull();
  });
});
