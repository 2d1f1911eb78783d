// The trading pack's screen: the watchlist down the left and the chosen symbol's chart with the
// engine's levels, the user's own drawings and the risk calculator. The chart engine and its
// library load on first use as their own chunk.

import { Suspense, lazy, useCallback, useEffect, useState } from 'react';
import { track } from '../../../core/usage';
import type { PackScreenProps } from '../../registry';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { type Timeframe } from '../chart/tables';
import type { DrawingObject } from '../drawings/objects';
import { TraderChart } from '../view/TraderChart';
import { RiskCalculator } from '../risk/RiskCalculator';
import type { Plan } from '../userdraw/records';
import { Watchlist, type WatchRow } from './Watchlist';
import { ReadsTab } from './ReadsTab';
import '../trader.css';

interface MarketRow {
  base?: string;
  symbol?: string;
}

interface Shown {
  symbol: string;
  market: Market;
  display: string;
}

const T = {
  title: 'Advanced Charting & Trading',
  tabs: 'Charting & Trading sections',
  pick: 'Pick a symbol',
  pickBody: 'Add coins to the watchlist and click one to chart it.',
  risk: 'Risk calculator',
  riskTip: 'Size your own plan',
  levelsNote:
    'Levels from the engine: support / resistance zones, Fibonacci on the dominant swing (golden pocket shaded), prior day / week / month, trendlines and patterns. Closed candles only. Your own levels, trendlines and position box are saved for this symbol.',
  unknown: "The engine doesn't scan {list} yet.",
};

// The last watchlist reply shows at once the next time the screen opens.
let lastRows: WatchRow[] | null = null;

const MyAnalysts = lazy(() => import('../analysts/MyAnalysts'));

type Tab = 'reads' | 'chart' | 'analysts';
const TABS: [Tab, string][] = [
  ['reads', 'Chart reads'],
  ['chart', 'Chart'],
  ['analysts', 'My analysts'],
];

export default function TraderScreen({ pack, params, context }: PackScreenProps) {
  const [tab, setTab] = useState<Tab>(params.view === 'setup' || params.view === 'feed' ? 'reads' : params.view === 'analysts' ? 'analysts' : 'chart');
  const [rows, setRows] = useState<WatchRow[] | null>(lastRows);
  const [unknownNote, setUnknownNote] = useState('');
  const [chosen, setChosen] = useState<Shown | null>(null);
  const [fallback, setFallback] = useState<Shown | null>(null);
  const [timeframe, setTimeframe] = useState<Timeframe>('4h');
  const [levels, setLevels] = useState<DrawingObject[]>([]);
  const [plan, setPlan] = useState<Plan | null>(null);
  const [riskOn, setRiskOn] = useState(false);

  const reload = useCallback(() => {
    TraderApiClient.watchlist<{ rows?: WatchRow[]; unknown?: string[] }>().then(
      (r) => {
        lastRows = r.rows ?? [];
        setRows(lastRows);
        setUnknownNote(r.unknown?.length ? T.unknown.replace('{list}', r.unknown.join(', ')) : '');
      },
      () => setRows((old) => old ?? []),
    );
  }, []);

  useEffect(() => {
    track('pack.trader', { what: 'screen_opened', screen: tab === 'reads' ? 'feed' : tab });
  }, [tab]);

  useEffect(() => {
    reload();
    void TraderApiClient.seen().then(context.refreshPacks, () => {});
    const timer = setInterval(() => document.visibilityState === 'visible' && reload(), 60_000);
    return () => clearInterval(timer);
  }, [reload]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (params.view === 'chart' && typeof params.symbol === 'string') {
      setChosen({ symbol: params.symbol, market: params.market === 'spot' ? 'spot' : 'perp', display: params.symbol });
    }
  }, [params.view, params.symbol, params.market]);

  // Without a watchlist the chart starts on the first market the engine scans.
  useEffect(() => {
    if (chosen || rows === null || rows.length > 0 || fallback) return;
    let live = true;
    TraderApiClient.markets<{ markets?: MarketRow[] }>().then(
      (r) => {
        const first = r.markets?.[0];
        const symbol = first?.symbol ?? first?.base;
        if (live && symbol) setFallback({ symbol, market: 'spot', display: symbol });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [chosen, rows, fallback]);

  const first = rows?.[0];
  const shown: Shown | null = chosen ?? (first ? { symbol: first.symbol, market: first.market, display: first.display_symbol || first.symbol } : fallback);

  useEffect(() => {
    if (!shown) return;
    let live = true;
    setLevels([]);
    TraderApiClient.levels<{ drawings?: { objects?: DrawingObject[] } }>(shown.symbol, shown.market, timeframe).then(
      (r) => live && setLevels(r.drawings?.objects ?? []),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [shown?.symbol, shown?.market, timeframe]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <section className="trader-screen" aria-label={pack.name}>
      <header className="trader-head">
        <h1>{T.title}</h1>
        <div role="tablist" aria-label={T.tabs}>
          {TABS.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'active' : ''} onClick={() => setTab(id)}>
              {label}
            </button>
          ))}
        </div>
      </header>
      <div className="trader-body">
        <Watchlist rows={rows} note={unknownNote} selected={shown?.symbol ?? null} onOpen={(r) => setChosen({ symbol: r.symbol, market: r.market, display: r.display_symbol || r.symbol })} reload={reload} />
        <main className="trader-main">
          {tab === 'analysts' ? (
            <Suspense fallback={<p className="trader-muted">Loading…</p>}>
              <MyAnalysts />
            </Suspense>
          ) : tab === 'reads' ? (
            <ReadsTab
              openChart={(r) => {
                setChosen({ symbol: r.symbol, market: r.market, display: r.display_symbol || r.symbol });
                setTab('chart');
              }}
              askKorvi={context.askKorvi}
              refreshPacks={context.refreshPacks}
            />
          ) : !shown ? (
            <div className="trader-empty">
              <h2>{T.pick}</h2>
              <p>{T.pickBody}</p>
            </div>
          ) : (
            <>
              <div className="trader-chart-head">
                <h2>{shown.display}</h2>
                <button type="button" aria-pressed={riskOn} title={T.riskTip} onClick={() => setRiskOn(!riskOn)}>
                  {T.risk}
                </button>
              </div>
              <div className={riskOn || plan ? 'trader-chart-area with-side' : 'trader-chart-area'}>
                <TraderChart
                  symbol={shown.symbol}
                  market={shown.market}
                  displaySymbol={shown.display}
                  timeframe={timeframe}
                  onTimeframe={setTimeframe}
                  drawings={levels}
                  userTools
                  onPlan={setPlan}
                />
                {(riskOn || plan) && (
                  <RiskCalculator plan={plan ? { ...plan, label: `${plan.label} · R:R ${plan.rr.toFixed(1)} (your numbers)` } : null} />
                )}
              </div>
              <p className="trader-muted">{T.levelsNote}</p>
            </>
          )}
        </main>
      </div>
    </section>
  );
}
