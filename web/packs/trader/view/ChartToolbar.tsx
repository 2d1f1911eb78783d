// The chart's toolbar: timeframe, style, indicators, panes, log scale, engine levels, the user's
// drawing tools and the view buttons. Compact charts show only the timeframes.

import type { ChartStyle } from '../chart/ChartController';
import { paneIndicators, timeframeLabels, timeframes, type IndicatorFlags, type Timeframe } from '../chart/tables';
import { CHART_TEXTS as T, fill } from './texts';

export type Tool = 'none' | 'level' | 'trend';

export interface ToolbarProps {
  compact: boolean;
  timeframe: Timeframe;
  onTimeframe?: (tf: Timeframe) => void;
  style: ChartStyle;
  onStyle: (s: ChartStyle) => void;
  flags: IndicatorFlags;
  onFlag: (k: keyof IndicatorFlags) => void;
  log: boolean;
  onLog: () => void;
  engine: { shown: boolean; hidden: boolean; toggle: () => void };
  userTools: boolean;
  tool: Tool;
  onTool: (t: Tool) => void;
  onBox: (dir: 'long' | 'short') => void;
  onSetup?: () => void;
  onReset: () => void;
  onReplay?: () => void;
  onPng: () => void;
}

const INDICATOR_KEYS = ['volume', 'ema20', 'ema50', 'ema200', 'rsi', 'macd', 'fib'] as const;

export function ChartToolbar(p: ToolbarProps) {
  const tfs = (
    <div role="radiogroup" aria-label={T.timeframe} className="tc-group">
      {timeframes.map((tf) => (
        <button
          key={tf}
          type="button"
          role="radio"
          aria-checked={tf === p.timeframe}
          className={tf === p.timeframe ? 'kc-plain active' : 'kc-plain'}
          title={fill(T.tfTip, { label: timeframeLabels[tf] })}
          disabled={!p.onTimeframe}
          onClick={() => p.onTimeframe?.(tf)}
        >
          {timeframeLabels[tf]}
        </button>
      ))}
    </div>
  );
  if (p.compact) {
    return (
      <div role="toolbar" aria-label={T.controls} className="tc-toolbar compact">
        {tfs}
      </div>
    );
  }
  const toggle = (on: boolean, label: string, act: () => void, title?: string) => (
    <button key={label} type="button" aria-pressed={on} className={on ? 'kc-plain active' : 'kc-plain'} title={title} onClick={act}>
      {label}
    </button>
  );
  return (
    <div role="toolbar" aria-label={T.controls} className="tc-toolbar">
      {tfs}
      <div role="radiogroup" aria-label={T.style} className="tc-group">
        {(['candles', 'line', 'area'] as const).map((s) => (
          <button key={s} type="button" role="radio" aria-checked={p.style === s} aria-label={T.styles[s]} title={T.styles[s]} className={p.style === s ? 'kc-plain active' : 'kc-plain'} onClick={() => p.onStyle(s)}>
            {s === 'candles' ? '▮' : s === 'line' ? '╱' : '◢'}
          </button>
        ))}
      </div>
      <div role="group" aria-label={T.indicators} className="tc-group">
        {INDICATOR_KEYS.map((k) => toggle(p.flags[k], T.indicatorLabels[k], () => p.onFlag(k)))}
      </div>
      <div role="group" aria-label={T.derivatives} className="tc-group">
        {paneIndicators.map((k) => toggle(p.flags[k], T.paneLabels[k], () => p.onFlag(k), T.paneTips[k]))}
      </div>
      {toggle(p.log, T.log, p.onLog, T.logTip)}
      {p.engine.shown && toggle(p.engine.hidden, p.engine.hidden ? T.engineHidden : T.hideEngine, p.engine.toggle, T.hideEngineTip)}
      {p.userTools && (
        <div role="group" aria-label={T.yourDrawings} className="tc-group">
          {toggle(p.tool === 'level', T.level, () => p.onTool(p.tool === 'level' ? 'none' : 'level'), T.levelTip)}
          {toggle(p.tool === 'trend', T.trend, () => p.onTool(p.tool === 'trend' ? 'none' : 'trend'), T.trendTip)}
          <button className="kc-plain" type="button" title={T.longBoxTip} onClick={() => p.onBox('long')}>
            {T.longBox}
          </button>
          <button className="kc-plain" type="button" title={T.shortBoxTip} onClick={() => p.onBox('short')}>
            {T.shortBox}
          </button>
        </div>
      )}
      {p.onSetup && (
        <button className="kc-plain" type="button" title={T.setupTip} onClick={p.onSetup}>
          {T.setup}
        </button>
      )}
      <button className="kc-plain" type="button" title={T.reset} aria-label={T.reset} onClick={p.onReset}>
        ⟲
      </button>
      {p.onReplay && (
        <button className="kc-plain" type="button" title={T.replayTip} onClick={p.onReplay}>
          {T.replay}
        </button>
      )}
      <button className="kc-plain" type="button" title={T.png} aria-label={T.png} onClick={p.onPng}>
        PNG
      </button>
    </div>
  );
}
