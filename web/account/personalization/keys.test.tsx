import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { KeyField, KeySetupDialog, needsKeySetup } from '.';

vi.mock('../../core/apiTable', () => ({ api: { setSecret: vi.fn() } }));

const setSecret = vi.mocked(api.setSecret);

beforeEach(() => {
  setSecret.mockReset();
});
afterEach(cleanup);

describe('needsKeySetup', () => {
  it.each([
    ['no key configured', [{ provider: 'anthropic', configured: false }, { provider: 'openai', configured: false }], false, true],
    ['only an OpenAI key', [{ provider: 'anthropic', configured: false }, { provider: 'openai', configured: true }], false, false],
    ['only the built-in answerer configured', [{ provider: 'auto', configured: true }, { provider: 'xai', configured: false }], false, true],
    ['an empty provider list', [], false, false],
    ['put off for this session', [{ provider: 'anthropic', configured: false }], true, false],
  ])('%s', (_name, providers, putOff, due) => {
    expect(needsKeySetup(providers, providers.length > 0, putOff)).toBe(due);
  });
});

describe('the key field', () => {
  it('sends the trimmed key once and keeps no copy in the page, its storage or its log', async () => {
    const key = 'sk-ant-private-0042';
    const logged = vi.spyOn(console, 'log');
    const warned = vi.spyOn(console, 'warn');
    setSecret.mockResolvedValue({ name: 'anthropic', saved: true });
    const onSaved = vi.fn();
    render(<KeyField name="anthropic" label="Claude" hint="Make one" placeholder="sk-ant-…" done={false} onSaved={onSaved} />);
    const input = screen.getByLabelText('Claude') as HTMLInputElement;
    fireEvent.change(input, { target: { value: `  ${key}\n` } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByText('Saved on this computer.')).toBeTruthy();
    expect(setSecret).toHaveBeenCalledWith('anthropic', key);
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(input.value).toBe('');
    expect(document.body.innerHTML).not.toContain(key);
    expect(JSON.stringify({ ...localStorage, ...sessionStorage })).not.toContain(key);
    expect(JSON.stringify([...logged.mock.calls, ...warned.mock.calls])).not.toContain(key);
  });

  it.each([
    ['the reason the backend gave', '422: That key is not an Anthropic key.', 'That key is not an Anthropic key.'],
    ['a fallback when it gave none', '', "That key wasn't accepted."],
  ])('shows %s when a key is refused, and keeps it to try again', async (_name, failure, shown) => {
    setSecret.mockImplementation(async () => {
      throw new Error(failure);
    });
    const onSaved = vi.fn();
    render(<KeyField name="anthropic" label="Claude" hint="" placeholder="" done={false} onSaved={onSaved} />);
    fireEvent.change(screen.getByLabelText('Claude'), { target: { value: 'bad' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe(shown);
    expect(onSaved).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Claude') as HTMLInputElement).value).toBe('bad');
  });
});

describe('the key dialog', () => {
  it('lets the user start only once the Anthropic key is configured', async () => {
    const onDone = vi.fn();
    const onLater = vi.fn();
    const { rerender } = render(<KeySetupDialog providers={[{ provider: 'anthropic', configured: false }]} onSaved={vi.fn()} onLater={onLater} onDone={onDone} />);
    const start = () => screen.getByRole('button', { name: 'Start using Korvi' }) as HTMLButtonElement;
    expect(start().disabled).toBe(true);
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(onLater).toHaveBeenCalledTimes(1);
    await act(async () =>
      rerender(<KeySetupDialog providers={[{ provider: 'anthropic', configured: true }]} onSaved={vi.fn()} onLater={onLater} onDone={onDone} />),
    );
    await waitFor(() => expect(start().disabled).toBe(false));
    fireEvent.click(start());
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});
