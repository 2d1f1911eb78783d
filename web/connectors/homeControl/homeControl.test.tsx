import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { callOf, fakeFetch, json } from '../../core/fakeFetch.testkit';
import { clampSv, warmthRange } from './colour';
import { ColourPopover } from './ColourPopover';
import type { HomeDevice } from './homeTypes';
import { progressText } from './lightProgress';
import { ScenesGroup } from './ScenesGroup';
import { collapsedSections } from '../../core/stores';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('light values', () => {
  it.each([
    [{ warmth: true, kelvin_min: 1800, kelvin_max: 7000 }, { min: 2000, max: 6500 }],
    [{ warmth: true, kelvin_min: 2200, kelvin_max: 4500 }, { min: 2200, max: 4500 }],
    [{ warmth: false, kelvin_min: 3000, kelvin_max: 4000 }, { min: 2000, max: 6500 }],
  ])('gives a bulb with %o the warmth range %o', (caps, range) => {
    expect(warmthRange(caps)).toEqual(range);
  });

  it('keeps the colour square off black at its bottom edge', () => {
    expect(clampSv(1.4, -0.3)).toEqual({ s: 1, v: 0.05 });
  });

  it.each([
    [[{ done: 3, total: 10 }, { done: 0, total: 1 }], 'Changing lights: 3 of 10'],
    [[{ done: -2, total: 4 }, { done: 5, total: 5 }], 'Changing lights: 0 of 4'],
    [[{ done: 1, total: 1 }], null],
    [[], null],
  ])('reads the changes %o as %s', (changes, text) => {
    expect(progressText(changes)).toBe(text);
  });
});

const bulb: HomeDevice = {
  id: 'hue:1',
  name: 'Sofa lamp',
  kind: 'light',
  state: { on: true, brightness: 80, hex: '#ff8800', kelvin: 2700, caps: { color: true, warmth: true, dimmable: true } },
};

function openPopover() {
  const fetched = fakeFetch(json({ ok: true, said: 'Done.', device: { state: bulb.state } }));
  render(<ColourPopover device={bulb} swatches={[{ id: 'w', label: 'Warm white', hex: '#ffb46b', kind: 'white' }]} onChanged={() => {}} onClose={() => {}} />);
  return fetched;
}

const sentBodies = (fetched: ReturnType<typeof fakeFetch>) => fetched.mock.calls.map((_, i) => JSON.parse(String(callOf(fetched, i).body)));

describe('ColourPopover', () => {
  it('takes a hex colour only once it is whole, and sends it a moment later', async () => {
    vi.useFakeTimers();
    const fetched = openPopover();
    const box = screen.getByRole('textbox', { name: 'Hex color' });
    fireEvent.change(box, { target: { value: '#00ff' } });
    await act(async () => void vi.advanceTimersByTime(1000));
    expect(fetched).not.toHaveBeenCalled();
    expect(screen.getByRole('slider', { name: 'Saturation and brightness' }).getAttribute('aria-valuetext')).toBe('100% color, 100% light');
    fireEvent.change(box, { target: { value: '#00ff00' } });
    await act(async () => void vi.advanceTimersByTime(249));
    expect(fetched).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(sentBodies(fetched)).toEqual([{ kind: 'color', value: '#00ff00' }]);
  });

  it('sends a white preset without a temperature as 2,700 K at once', async () => {
    const fetched = openPopover();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Warm white' })));
    expect(sentBodies(fetched)).toEqual([{ kind: 'color_temp', value: 2700 }]);
  });

  it('stops the value at 0.05 when the arrow keys take it down', async () => {
    vi.useFakeTimers();
    const fetched = openPopover();
    const square = screen.getByRole('slider', { name: 'Saturation and brightness' });
    for (let i = 0; i < 12; i++) fireEvent.keyDown(square, { key: 'ArrowDown', shiftKey: true });
    expect(square.getAttribute('aria-valuetext')).toBe('100% color, 5% light');
    await act(async () => void vi.advanceTimersByTime(250));
    expect(sentBodies(fetched)).toEqual([{ kind: 'color', value: '#0d0700' }]);
  });
});

describe('Hue scenes', () => {
  it('offers a search and the first six of thirteen scenes with "Show all (13)"', () => {
    collapsedSections().toggle('home:Scenes', true);
    const hue = Array.from({ length: 13 }, (_, i) => ({ id: `s${i}`, name: `Scene ${i + 1}`, area: i === 12 ? 'Attic' : 'Living room' }));
    render(
      <ConfirmProvider>
        <ScenesGroup saved={[]} hue={hue} reload={() => {}} />
      </ConfirmProvider>,
    );
    const applies = () => screen.queryAllByRole('button', { name: /^Apply Scene/ }).length;
    expect(applies()).toBe(6);
    fireEvent.click(screen.getByRole('button', { name: 'Show all (13)' }));
    expect(applies()).toBe(13);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search the Hue scenes by name or room' }), { target: { value: 'attic' } });
    expect(screen.getAllByRole('button', { name: /^Apply / }).map((b) => b.getAttribute('aria-label'))).toEqual(['Apply Scene 13, Attic']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'garage' } });
    screen.getByText('No scene or room matches “garage”.');
  });
});
