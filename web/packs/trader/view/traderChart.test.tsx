import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TraderApiClient } from '../client/TraderApiClient';
import { candleCache } from '../cache/CandleCache';
import type { IndicatorFlags } from '../chart/tables';

// The charting library does not draw in this page engine: a stand-in controller records what the
// chart view asks of it.
const made: FakeController[] = [];
class FakeController {
  indicators: IndicatorFlags[] = [];
  latest = null;
  lastBar = { time: 1_700_000_000, close: 100 };
  barCount = 3;
  stepMs = 3_600_000;
  constructor() {
    made.push(this);
  }
  onCrosshairMove = () => () => {};
  onVisibleRange = () => () => {};
  setColors() {}
  dispose() {}
  setBars() {}
  setDrawings() {}
  setStyle() {}
  setLog() {}
  setIndicators(f: IndicatorFlags) {
    this.indicators.push(f);
  }
  setPaneSeries() {}
  setInteractive() {}
  jumpTo() {}
  resetView() {}
  xOf = () => 0;
  yOf = () => 0;
  priceAt = () => 11925.506136217175;
  timeAt = () => 1_700_000_000_000;
  snapshot = () => `data:image/png;base64,${btoa('\x89PNG picture')}`;
}
vi.mock('../chart/ChartController', () => ({ ChartController: FakeController }));

const { TraderChart } = await import('./TraderChart');
const { savedIndicators, INDICATORS_KEY } = await import('./storage');

const candles = { t0: 1_700_000_000_000, step_ms: 3_600_000, dt: [1, 1], o: [1, 2, 3], h: [1, 2, 3], l: [1, 2, 3], c: [1, 2, 3], v: [1, 1, 1], decimals: 2 };

beforeEach(() => {
  made.length = 0;
  candleCache.clear();
  localStorage.clear();
  vi.spyOn(TraderApiClient, 'candles').mockResolvedValue(candles);
  vi.spyOn(TraderApiClient, 'drawings').mockResolvedValue({ drawings: [] });
  vi.spyOn(TraderApiClient, 'saveDrawings').mockResolvedValue({});
  vi.spyOn(TraderApiClient, 'series').mockResolvedValue({});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const chart = () => render(<TraderChart symbol="BTC" market="perp" timeframe="4h" displaySymbol="BTC/USDT" onTimeframe={() => {}} userTools />);

describe('the chart view', () => {
  it('saves its PNG as a file of its own blob, a download the window lets through', async () => {
    const clicked: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
    });
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => (blobs.push(b), 'blob:korvi://localhost/1'));
    URL.revokeObjectURL = vi.fn();
    chart();
    fireEvent.click(await screen.findByRole('button', { name: 'Save a PNG of this chart' }));
    expect(clicked).toEqual([{ href: 'blob:korvi://localhost/1', download: 'BTCUSDT-4h.png' }]);
    expect(blobs[0].type).toBe('image/png');
    const bytes = await new Promise<string>((resolve) => {
      const r = new FileReader();
      r.onload = () => resolve(String(r.result));
      r.readAsBinaryString(blobs[0]);
    });
    expect(bytes).toBe('\x89PNG picture');
  });

  it('keeps the drawing bar in place whether or not a tool is chosen, so the chart does not move', async () => {
    chart();
    expect(screen.getByTestId('chart-drawbar')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: /Level/ }));
    expect(screen.getByTestId('chart-drawbar').textContent).toContain('Click the chart where the level goes.');
  });

  it('puts a level the user draws on the tick of the chart', async () => {
    chart();
    await waitFor(() => expect(screen.getByTestId('trader-chart').getAttribute('data-state')).toBe('ready'));
    fireEvent.click(screen.getByRole('button', { name: /Level/ }));
    fireEvent.pointerDown(screen.getByTestId('trader-chart'));
    await waitFor(() => expect(TraderApiClient.saveDrawings).toHaveBeenCalled(), { timeout: 3000 });
    expect(vi.mocked(TraderApiClient.saveDrawings).mock.calls[0][2]).toEqual([expect.objectContaining({ kind: 'level', price: 11925.51 })]);
  });

  it('takes up the indicator choices saved with the account when they arrive after it is drawn', async () => {
    chart();
    await waitFor(() => expect(made[0]?.indicators.length).toBeGreaterThan(0));
    expect(made[0].indicators.at(-1)?.rsi).toBe(false);
    act(() => savedIndicators.apply({ rsi: true }));
    expect(made[0].indicators.at(-1)?.rsi).toBe(true);
    expect(JSON.parse(localStorage.getItem(INDICATORS_KEY) ?? '{}')).toEqual({ rsi: true });
  });

  it('keeps the indicators the user picked on this chart when the saved ones arrive', async () => {
    chart();
    fireEvent.click(await screen.findByRole('button', { name: 'MACD' }));
    act(() => savedIndicators.apply({ rsi: true }));
    expect(made[0].indicators.at(-1)).toMatchObject({ macd: true, rsi: false });
  });
});
