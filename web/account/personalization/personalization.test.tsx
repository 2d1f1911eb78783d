import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { PersonalizationPage } from './PersonalizationPage';

vi.mock('../../core/apiTable', () => ({ api: { personalization: vi.fn(), savePersonalization: vi.fn() } }));

const load = vi.mocked(api.personalization);
const put = vi.mocked(api.savePersonalization);

// Each save waits until the test answers it, so the order of the queue can be watched.
function heldSaves() {
  const pending: { body: Record<string, unknown>; ok: (r: unknown) => void; fail: (e: Error) => void }[] = [];
  put.mockImplementation((body) => new Promise((ok, fail) => pending.push({ body: body as Record<string, unknown>, ok, fail })));
  return pending;
}

const level = (label: string) => within(screen.getByRole('group', { name: label }));
const pressed = (label: string) => level(label).getByRole('button', { pressed: true }).textContent;
const status = () => screen.getByText((_t, el) => el?.classList.contains('personal-status') ?? false).textContent;

beforeEach(() => {
  load.mockReset();
  put.mockReset();
});
afterEach(cleanup);

describe('the personalization save queue', () => {
  it('runs changes one at a time in order, each carrying what was saved before it', async () => {
    load.mockResolvedValue({ warmth: 'default', emoji: 'default', kept: 'as is' });
    const pending = heldSaves();
    const saved = vi.fn();
    render(<PersonalizationPage onSaved={saved} />);
    await screen.findByTestId('personalization', {}, { timeout: 5000 });
    fireEvent.click(level('Warmth').getByRole('button', { name: 'More' }));
    fireEvent.click(level('Emoji').getByRole('button', { name: 'Less' }));
    expect(status()).toBe('Saving…');
    expect([pressed('Warmth'), pressed('Emoji')]).toEqual(['More', 'Less']);
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(pending[0].body).toEqual({ warmth: 'more', emoji: 'default', kept: 'as is' });
    await act(async () => pending[0].ok(pending[0].body));
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(pending[1].body).toEqual({ warmth: 'more', emoji: 'less', kept: 'as is' });
    await act(async () => pending[1].ok(pending[1].body));
    await waitFor(() => expect(status()).toBe('Saved'));
    expect(saved.mock.calls.map((c) => c[0])).toEqual([pending[0].body, pending[1].body]);
  });

  it('puts back only the fields of a failed save, keeping the edits after it', async () => {
    load.mockResolvedValue({ warmth: 'default', base_style: 'balanced' });
    const pending = heldSaves();
    render(<PersonalizationPage />);
    await screen.findByTestId('personalization', {}, { timeout: 5000 });
    fireEvent.click(level('Warmth').getByRole('button', { name: 'More' }));
    fireEvent.change(screen.getByRole('combobox', { name: /Base style and tone/ }), { target: { value: 'candid' } });
    await waitFor(() => expect(pending).toHaveLength(1));
    await act(async () => pending[0].fail(new Error('500: Disk full')));
    expect(await screen.findByText('Not saved: Disk full')).toBeTruthy();
    expect(pressed('Warmth')).toBe('Default');
    expect((screen.getByRole('combobox', { name: /Base style and tone/ }) as HTMLSelectElement).value).toBe('candid');
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(pending[1].body).toEqual({ warmth: 'default', base_style: 'candid' });
    await act(async () => pending[1].ok(pending[1].body));
    await waitFor(() => expect(status()).toBe('Saved'));
    expect(screen.getByText('Blunt: says when an idea is bad, and suggests a better one')).toBeTruthy();
  });

  it('saves the instructions on leaving the box only when they changed, and marks the near limit', async () => {
    load.mockResolvedValue({ custom_instructions: 'Call me Sam.' });
    put.mockImplementation(async (body) => body);
    render(<PersonalizationPage />);
    const box = await screen.findByRole('textbox', { name: 'Custom instructions' }, { timeout: 5000 });
    fireEvent.blur(box);
    expect(put).not.toHaveBeenCalled();
    fireEvent.change(box, { target: { value: 'x'.repeat(1351) } });
    expect(screen.getByText('1351 / 1500').className).toContain('near');
    fireEvent.change(box, { target: { value: 'x'.repeat(1600) } });
    expect(screen.getByText('1500 / 1500')).toBeTruthy();
    fireEvent.blur(box);
    await waitFor(() => expect(put).toHaveBeenCalledWith({ custom_instructions: 'x'.repeat(1500) }));
  });

  it('shows a load failure in place of the page', async () => {
    load.mockRejectedValue(new Error('503: Settings are resting'));
    render(<PersonalizationPage />);
    expect((await screen.findByRole('alert', {}, { timeout: 5000 })).textContent).toBe('Settings are resting');
  });
});

describe('the personalization page', () => {
  it('reads missing fields as their defaults and hides the voice group while voice is off', async () => {
    load.mockResolvedValue({ voice_enabled: false });
    render(<PersonalizationPage voice={<p>voice engines</p>} />);
    await screen.findByTestId('personalization', {}, { timeout: 5000 });
    expect((screen.getByRole('checkbox', { name: /Show which AI answered/ }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: /Hear my tone of voice/ }) as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByText('voice engines')).toBeNull();
    expect(screen.queryByRole('radio', { name: 'Normal' })).toBeNull();
  });

  it('asks before hearing the tone of voice the first time, and saves directly once agreed', async () => {
    load.mockResolvedValue({ voice_enabled: true });
    put.mockImplementation(async (body) => body);
    render(<PersonalizationPage voice={<p>voice engines</p>} />);
    await screen.findByTestId('personalization', {}, { timeout: 5000 });
    expect(screen.getByText('voice engines')).toBeTruthy();
    expect((screen.getByRole('radio', { name: 'Normal' }) as HTMLInputElement).checked).toBe(true);
    const tone = () => screen.getByRole('checkbox', { name: /Hear my tone of voice/ });

    fireEvent.click(tone());
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Let Korvi hear your tone of voice?' })).getByRole('button', { name: 'Not now' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(put).not.toHaveBeenCalled();

    fireEvent.click(tone());
    fireEvent.click(screen.getByRole('button', { name: 'Turn it on' }));
    await waitFor(() => expect(put).toHaveBeenCalledTimes(1));
    const body = put.mock.calls[0][0] as Record<string, unknown>;
    expect(body.hear_tone).toBe(true);
    expect(Number.isNaN(Date.parse(String(body.hear_tone_consented_at)))).toBe(false);

    await waitFor(() => expect((tone() as HTMLInputElement).checked).toBe(true));
    fireEvent.click(tone());
    fireEvent.click(tone());
    await waitFor(() => expect(put).toHaveBeenCalledTimes(3));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
