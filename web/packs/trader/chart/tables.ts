// The fixed tables the trading screens share: timeframes, chart structures and indicator defaults.

export const timeframes = ['15m', '1h', '4h', '1d', '1w'] as const;
export type Timeframe = (typeof timeframes)[number];

export const timeframeLabels: Record<Timeframe, string> = { '15m': '15m', '1h': '1h', '4h': '4h', '1d': '1D', '1w': '1W' };

export const timeframeMs: Record<Timeframe, number> = {
  '15m': 900_000,
  '1h': 3_600_000,
  '4h': 14_400_000,
  '1d': 86_400_000,
  '1w': 604_800_000,
};

export const structureTypes: Record<string, string> = {
  breakout_retest: 'Breakout and retest',
  support_bounce: 'Support bounce',
  resistance_rejection: 'Resistance rejection',
  range_deviation: 'Range sweep and reclaim',
  trend_pullback: 'Trend pullback',
  divergence: 'Divergence at a level',
  pattern_breakout: 'Pattern breakout',
};

export interface IndicatorFlags {
  volume: boolean;
  ema20: boolean;
  ema50: boolean;
  ema200: boolean;
  rsi: boolean;
  macd: boolean;
  fib: boolean;
  oi: boolean;
  funding: boolean;
  flow: boolean;
  cvd: boolean;
}

export const defaultIndicators: Readonly<IndicatorFlags> = Object.freeze({
  volume: true,
  ema20: true,
  ema50: true,
  ema200: false,
  rsi: false,
  macd: false,
  fib: true,
  oi: false,
  funding: false,
  flow: false,
  cvd: false,
});

/** The derivatives panes. */
export const paneIndicators = ['oi', 'funding', 'flow', 'cvd'] as const;

export const paneHeights: Record<'volume' | 'rsi' | 'macd' | 'oi' | 'funding' | 'flow' | 'cvd', number> = {
  volume: 90,
  rsi: 110,
  macd: 120,
  oi: 100,
  funding: 90,
  flow: 100,
  cvd: 100,
};
