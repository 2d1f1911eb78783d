// The chart's choices kept in web storage; every access is guarded, a failing store is ignored.

import { defaultIndicators, type IndicatorFlags } from '../chart/tables';
import type { ChartStyle } from '../chart/ChartController';
import { Notifier } from '../../../core/stores';

export const STYLE_KEY = 'korvi-trader-style';
export const INDICATORS_KEY = 'korvi-trader-indicators';
export const HIDE_ENGINE_KEY = 'korvi-trader-hide-engine';

export function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage full or blocked: the choice lasts for this page only */
  }
}

export function readStyle(): ChartStyle {
  const v = readKey(STYLE_KEY);
  return v === 'line' || v === 'area' ? v : 'candles';
}

/** The stored flags over the defaults; anything unreadable gives the defaults. */
export function readIndicators(): IndicatorFlags {
  const raw = readKey(INDICATORS_KEY);
  if (!raw) return { ...defaultIndicators };
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return { ...defaultIndicators };
    const out = { ...defaultIndicators };
    for (const k of Object.keys(out) as (keyof IndicatorFlags)[]) {
      const v = (parsed as Record<string, unknown>)[k];
      if (typeof v === 'boolean') out[k] = v;
    }
    return out;
  } catch {
    return { ...defaultIndicators };
  }
}

export const compactIndicators = (): IndicatorFlags => ({ ...defaultIndicators, ema20: false, ema50: false });

/** "BTC/USDT" on 4h → "BTCUSDT-4h.png". */
export const pngName = (name: string, timeframe: string) => `${name.replace(/[^A-Za-z0-9-]/g, '')}-${timeframe}.png`;

/**
 * The indicator choices saved with the account. They may arrive after a chart has read the stored
 * flags, so charts on screen are told and take them up (unless the user already changed theirs).
 */
class SavedIndicators extends Notifier {
  apply(panes: Record<string, unknown>): void {
    writeKey(INDICATORS_KEY, JSON.stringify(panes));
    this.changed();
  }
}
export const savedIndicators = new SavedIndicators();
