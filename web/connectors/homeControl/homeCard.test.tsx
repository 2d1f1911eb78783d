import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { collapsedSections } from '../../core/stores';
import { HomeCard } from './HomeCard';
import { routineLine, stateSummary, thermostatLine } from './homeText';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('home texts', () => {
  it.each([
    [{ current: 68, target: 70, mode: 'heat_cool' }, '68°F now · set to 70°F · heat/cool'],
    [{ current: 21, unit: '°C' }, '21°C now'],
    [{}, ''],
  ])('reads the thermostat %o as %s', (state, line) => {
    expect(thermostatLine(state)).toBe(line);
  });

  it.each([
    [{ on: null }, 'unknown'],
    [{ on: true, brightness: 42.6 }, 'on 43%'],
    [{ on: true }, 'on'],
    [{ on: false, brightness: 80 }, 'off'],
  ])('sums up the light %o as %s', (state, text) => {
    expect(stateSummary(state)).toBe(text);
  });

  it.each([
    [
      { enabled: true, scene: 'Morning', time: '07:00', freq: 'weekdays', sunrise_minutes: 10, skip_when_away: true, last_status: 'ran at 07:00' },
      'On: “Morning” at 07:00 on weekdays, with a 10-minute sunrise, skipped when you\'re away. Last run: ran at 07:00.',
    ],
    [{ enabled: false, scene: null, freq: 'other', days: 'on Sundays' }, 'Waiting for your approval: “a scene that was deleted” at ? on Sundays.'],
  ])('words the routine %o', (routine, line) => {
    expect(routineLine(routine)).toBe(line);
  });
});

describe('HomeCard', () => {
  it('offers a retry when the first load fails, then asks Korvi about the climate and the locks', async () => {
    const view = {
      connections: [{ id: 'ha-1' }],
      rooms: [],
      thermostats: [{ id: 't1', name: 'Hallway', platform_label: 'Home Assistant', state: { current: 68 } }],
      security: [{ id: 'l1', name: 'Front door', kind: 'lock', summary: 'Unlocked', platform_label: 'Home Assistant' }],
    };
    fakeFetch(json({ detail: 'The home hub is restarting.' }, 503), json(view));
    if (collapsedSections().isCollapsed('home', true)) collapsedSections().toggle('home', true);
    const ask = vi.fn();
    render(
      <ConfirmProvider>
        <HomeCard onAskKorvi={ask} />
      </ConfirmProvider>,
    );
    const problem = await screen.findByTestId('home-load-problem');
    expect(problem.textContent).toContain('The home hub is restarting.');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByText('Hallway · 68°F now');
    const askButtons = screen.getAllByRole('button', { name: 'Ask Korvi' });
    askButtons.forEach((b) => fireEvent.click(b));
    expect(ask.mock.calls).toEqual([['Set the Hallway to '], ['Lock the Front door']]);
  });

  it('shows the state a colour reply brings on the row of its light', async () => {
    const lamp = { id: 'hue:1', name: 'Sofa lamp', kind: 'light', toggle: true, summary: 'off', state: { on: false, caps: { color: true } } };
    const view = { connections: [{ id: 'hue-1' }], rooms: [{ name: 'Den', devices: [lamp] }], swatches: [{ id: 'r', label: 'Red', hex: '#ff0000' }] };
    const reply = { ok: true, said: 'Set.', device: { state: { on: true, brightness: 42.6, hex: '#ff0000', caps: { color: true } } } };
    fakeFetch(json({})).mockImplementation(async (url: string) => {
      const path = new URL(url, 'http://127.0.0.1').pathname;
      return json(path.endsWith('/colour') ? reply : path === '/v1/home' ? view : { changes: [] });
    });
    if (collapsedSections().isCollapsed('home', true)) collapsedSections().toggle('home', true);
    render(
      <ConfirmProvider>
        <HomeCard onAskKorvi={() => {}} />
      </ConfirmProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Colour for Sofa lamp' }));
    fireEvent.click(screen.getByRole('button', { name: 'Red' }));
    await screen.findByText('on 43%');
    expect(screen.getByRole('switch', { name: 'Sofa lamp on' }).getAttribute('aria-checked')).toBe('true');
  });
});
