// The trading pack's screen: the chosen market's candles with the engine's levels, in one of the
// timeframes. The chart engine and its library load on first use as their own chunk.

import { useEffect, useRef, useState } from 'react';
import { THEME_EVENT } from '../../../core/stores';
import type { PackScreenProps } from '../../registry';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { timeframeLabels, timeframes, type Timeframe } from '../chart/tables';
import '../trader.css';

type Engine = typeof import('../snapshots');

const loadEngine = (): Promise<Engine> => import('../snapshots');

interface MarketRow {
  base?: string;
  symbol?: string;
  market?: Market;
}

export default function TraderScreen({ pack, params }: PackScreenProps) {
  const [symbol, setSymbol] = useState<string | null>(typeof params.symbol === 'string' ? params.symbol : null);
  const market: Market = params.market === 'perp' ? 'perp' : 'spot';
  const [timeframe, setTimeframe] = useState<Timeframe>('1h');
  const [problem, setProblem] = useState('');
  const [bars, setBars] = useState<number | null>(null);
  const box = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (symbol) return;
    let live = true;
    TraderApiClient.markets<{ markets?: MarketRow[] }>().then(
      (r) => {
        const first = r.markets?.[0];
        if (live) setSymbol(first?.symbol ?? first?.base ?? null);
      },
      (err: unknown) => live && setProblem(toTraderError(err).message),
    );
    return () => {
      live = false;
    };
  }, [symbol]);

  useEffect(() => {
    const el = box.current;
    if (!symbol || !el) return;
    let live = true;
    let dispose = () => {};
    setProblem('');
    void (async () => {
      try {
        const engine = await loadEngine();
        const key = engine.CandleCache.key(symbol, market, timeframe);
        let entry = engine.candleCache.isFresh(key) ? engine.candleCache.get(key) : undefined;
        if (!entry) {
          const cols = await TraderApiClient.candles<import('../chart/decode').CandleColumns>(symbol, market, timeframe);
          entry = {
            bars: engine.decodeCandles(cols),
            decimals: cols.decimals ?? 2,
            stepMs: cols.step_ms || engine.timeframeMs[timeframe],
            at: Date.now(),
            stale: cols.data?.stale === true,
            note: cols.data?.note ?? null,
            exhausted: false,
          };
          engine.candleCache.put(key, entry);
        }
        const levels = await TraderApiClient.levels<{ drawings?: { objects?: unknown[] } }>(symbol, market, timeframe).catch(() => null);
        if (!live) return;
        const chart = new engine.ChartController(el, engine.chartColors(), { decimals: entry.decimals });
        // The theme's colours are read again when the user switches between Night and Day.
        const onTheme = () => chart.setColors(engine.chartColors());
        window.addEventListener(THEME_EVENT, onTheme);
        dispose = () => {
          window.removeEventListener(THEME_EVENT, onTheme);
          chart.dispose();
        };
        chart.setBars(entry.bars, entry.stepMs, entry.decimals);
        chart.setDrawings((levels?.drawings?.objects ?? []) as import('../drawings/objects').DrawingObject[]);
        setBars(chart.barCount);
      } catch (err) {
        if (live) setProblem(toTraderError(err).message);
      }
    })();
    return () => {
      live = false;
      dispose();
    };
  }, [symbol, market, timeframe]);

  return (
    <section className="trader-screen" aria-label={pack.name}>
      <header className="trader-head">
        <h1>{symbol ?? pack.name}</h1>
        <div className="trader-timeframes" role="group" aria-label="Timeframe">
          {timeframes.map((tf) => (
            <button key={tf} type="button" className={tf === timeframe ? 'active' : ''} aria-pressed={tf === timeframe} onClick={() => setTimeframe(tf)}>
              {timeframeLabels[tf]}
            </button>
          ))}
        </div>
      </header>
      {problem && (
        <p className="trader-problem" role="alert">
          {problem}
        </p>
      )}
      <div className="trader-chart" ref={box} data-testid="trader-chart" data-bars={bars ?? undefined} />
    </section>
  );
}
