import { cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/apiTable';
import { useSettingsDialog } from './settingsHost';

vi.mock('../core/apiTable', () => {
  const pending = vi.fn(() => new Promise(() => {}));
  const personalization = vi.fn();
  const connectors = vi.fn(async () => ({ api: [], mcp: [] }));
  const appleApps = vi.fn(async () => ({ apps: [{ id: 'reminders', name: 'Reminders', on: false, status: 'on_use', can: 'Read your reminders.' }] }));
  return { api: new Proxy({ personalization, connectors, appleApps } as Record<string, unknown>, { get: (t, k: string) => t[k] ?? pending }) };
});

function Screen({ tab }: { tab: string }) {
  const settings = useSettingsDialog({ providers: [], refresh: () => {} });
  const { openSettings } = settings;
  useEffect(() => openSettings(tab), [openSettings, tab]);
  return <>{settings.dialog}</>;
}

afterEach(cleanup);

describe('the Memory tab before the personal settings are in', () => {
  it.each([
    ['while they load', () => new Promise(() => {}), 'Loading…'],
    ['when they could not be read', () => Promise.reject(new Error('503: The backend is busy.')), 'The backend is busy.'],
  ])('%s says so', async (_when, answer, text) => {
    vi.mocked(api.personalization).mockImplementation(answer as () => Promise<unknown>);
    render(<Screen tab="memory" />);
    await screen.findByText(text, { exact: false }, { timeout: 15_000 });
    expect(screen.queryByText(/isn't in this version/)).toBeNull();
  });
});

describe('the Connectors tab', () => {
  it('holds the Apple apps panel in its Apple apps section', async () => {
    vi.mocked(api.personalization).mockImplementation(() => new Promise(() => {}));
    render(<Screen tab="connectors" />);
    // The tab's code loads when it is first shown.
    expect(await screen.findByRole('switch', { name: 'Apple Reminders' }, { timeout: 15_000 })).toBeTruthy();
    expect(screen.queryByText(/isn't in this version/)).toBeNull();
  });
});
