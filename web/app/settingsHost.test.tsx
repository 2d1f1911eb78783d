import { cleanup, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/apiTable';
import { useSettingsDialog } from './settingsHost';

vi.mock('../core/apiTable', () => {
  const pending = vi.fn(() => new Promise(() => {}));
  const personalization = vi.fn();
  return { api: new Proxy({ personalization } as Record<string, unknown>, { get: (t, k: string) => t[k] ?? pending }) };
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
    await screen.findByText(text, { exact: false });
    expect(screen.queryByText(/isn't in this version/)).toBeNull();
  });
});
