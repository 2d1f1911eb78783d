import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { SettingsSection } from './sections';
import { useSettingsHost } from './useSettingsHost';

vi.mock('../../core/apiTable', () => ({ api: { personalization: vi.fn(), savePersonalization: vi.fn(), exportData: vi.fn() } }));

const load = vi.mocked(api.personalization);
const put = vi.mocked(api.savePersonalization);

function Harness({ which, onSaved }: { which: string; onSaved?: (r: unknown) => void }) {
  const { host, loadError } = useSettingsHost({ onSaved });
  return <SettingsSection which={which} host={host} loadError={loadError} />;
}

beforeEach(() => {
  load.mockReset();
  put.mockReset();
});
afterEach(cleanup);

// The first read waits for the whole tree to mount, which a busy machine can make slow.
const LOADED = { timeout: 5000 };
const switchNamed = (name: string) => screen.getByRole('switch', { name });

describe('the settings host', () => {
  it('runs two quick saves in order, the second body carrying the first', async () => {
    load.mockResolvedValue({ custom_instructions: 'kept', charts_in_chat: true, quick_mode: false });
    let release!: () => void;
    put.mockImplementationOnce((body) => new Promise((r) => (release = () => r(body))));
    put.mockImplementation(async (body) => body);
    const saved = vi.fn();
    render(<Harness which="capabilities" onSaved={saved} />);
    await screen.findByTestId('section-capabilities', {}, LOADED);
    fireEvent.click(switchNamed('Charts in chat'));
    fireEvent.click(switchNamed('Quick mode for coding'));
    expect(switchNamed('Quick mode for coding').getAttribute('aria-checked')).toBe('true');
    await waitFor(() => expect(put).toHaveBeenCalledTimes(1));
    await act(async () => release());
    await waitFor(() => expect(put).toHaveBeenCalledTimes(2));
    expect(put.mock.calls[0][0]).toEqual({ custom_instructions: 'kept', charts_in_chat: false, quick_mode: false });
    expect(put.mock.calls[1][0]).toEqual({ custom_instructions: 'kept', charts_in_chat: false, quick_mode: true });
    await waitFor(() => expect(saved).toHaveBeenCalledTimes(2));
    expect(await screen.findByText('Saved')).toBeTruthy();
  });

  it('puts the shown record back when a save fails, and a later save still runs', async () => {
    load.mockResolvedValue({ charts_in_chat: true });
    put.mockRejectedValueOnce(new Error('500: Disk full'));
    put.mockImplementation(async (body) => body);
    render(<Harness which="capabilities" />);
    await screen.findByTestId('section-capabilities', {}, LOADED);
    fireEvent.click(switchNamed('Charts in chat'));
    expect(await screen.findByText('Disk full')).toBeTruthy();
    expect(switchNamed('Charts in chat').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(switchNamed('Quick mode for coding'));
    expect(await screen.findByText('Saved')).toBeTruthy();
    expect(put.mock.calls[1][0]).toEqual({ charts_in_chat: true, quick_mode: true });
  });

  it('shows a load failure in place of every section and sends nothing', async () => {
    load.mockRejectedValue(new Error('503: Settings are unavailable'));
    render(<Harness which="appearance" />);
    expect((await screen.findByRole('alert', {}, LOADED)).textContent).toBe('Settings are unavailable');
    expect(put).not.toHaveBeenCalled();
  });

  it('saves only the accepted hosts and names the rest', async () => {
    load.mockResolvedValue({ sandbox_internet: 'custom', sandbox_domains: [] });
    put.mockImplementation(async (body) => body);
    const saved = vi.fn();
    render(<Harness which="capabilities" onSaved={saved} />);
    fireEvent.change(await screen.findByRole('textbox', { name: 'Allowed websites' }, LOADED), { target: { value: 'A.com\na.com -x.com word' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save list' }));
    const leftOut = "These aren't plain host names, so they were left out: -x.com, word.";
    expect(screen.getByRole('alert').textContent).toBe(leftOut);
    await waitFor(() => expect(put).toHaveBeenCalledWith({ sandbox_internet: 'custom', sandbox_domains: ['a.com'] }));
    // The "Saved" note goes after a moment; the hosts left out stay named until the user types again.
    await waitFor(() => expect(saved).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(screen.queryByText('Saved')).toBeNull(), LOADED);
    expect(screen.getByRole('alert').textContent).toBe(leftOut);
    fireEvent.change(screen.getByRole('textbox', { name: 'Allowed websites' }), { target: { value: 'a.com b.org' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
