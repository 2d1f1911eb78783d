// The trading pack's screen: the watchlist down the left and the chosen symbol's chart with the
// engine's levels, the user's own drawings and the risk calculator. The chart engine and its
// library load on first use as their own chunk.

import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ChartCandlestick } from 'lucide-react';
import { OutsideLink } from '../cards/OutsideLink';
import { track } from '../../../core/usage';
import type { PackScreenProps } from '../../registry';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { timeframeLabels, timeframes, type Timeframe } from '../chart/tables';
import type { ChartController } from '../chart/ChartController';
import { LevelAlertModal, TradingViewAlertModal } from '../alerts/AlertModals';
import type { DrawingObject } from '../drawings/objects';
import { TraderChart } from '../view/TraderChart';
import { savedIndicators } from '../view/storage';
import { RiskCalculator } from '../risk/RiskCalculator';
import type { Plan } from '../userdraw/records';
import { Watchlist, type WatchRow } from './Watchlist';
import { dismissRead, ReadsTab } from './ReadsTab';
import { defaultFilters, readsOf, stepRead, type FeedRead, type Filters } from './feed';
import { useFeed } from './useFeed';
import { Announcer, KeyHelp, useScreenKeys } from './KeyHelp';
import type { KeyAction } from './keys';
import { EngineBanners, EngineLine } from './EngineLine';
import { AnalystViewPanel, viewDrawings, type AnalystView } from '../analysts/ViewPanel';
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
  keys: 'Keyboard shortcuts',
  devData: 'Developer data: personal use',
  devDataTip: 'Market data from public exchange endpoints, for personal use while Korvi is in development',
  chartsBy: ' · Charts by ',
  library: 'TradingView Lightweight Charts™',
  libraryHome: 'https://www.tradingview.com/lightweight-charts/',
  notAdvice: ' reads charts and reports what the history says. It isn\'t advice and it never trades.',
};

// Colours are the theme's now: an older build's own colour choice is cleared once.
try {
  localStorage.removeItem('korvi-trader-colors');
} catch {
  // storage that can't be reached holds nothing to clear
}
document.documentElement.removeAttribute('data-trader-colors');

// The last watchlist reply shows at once the next time the screen opens.
let lastRows: WatchRow[] | null = null;

const MyAnalysts = lazy(() => import('../analysts/MyAnalysts'));
const MyAlerts = lazy(() => import('../alerts/MyAlerts'));

type Tab = 'reads' | 'chart' | 'alerts' | 'analysts';
const TABS: [Tab, string][] = [
  ['reads', 'Chart reads'],
  ['chart', 'Chart'],
  ['alerts', 'My alerts'],
  ['analysts', 'My analysts'],
];

const tabOf = (view: unknown): Tab => (view === 'setup' || view === 'feed' ? 'reads' : view === 'alerts' ? 'alerts' : view === 'analysts' ? 'analysts' : 'chart');

export default function TraderScreen({ pack, params, context }: PackScreenProps) {
  const [tab, setTab] = useState<Tab>(() => (typeof params.setupId === 'string' ? 'reads' : tabOf(params.view)));
  const [filters, setFilters] = useState<Filters>(defaultFilters);
  const { feed, error: feedError, reload: reloadFeed } = useFeed(filters);
  const [selected, setSelected] = useState<string | null>(typeof params.setupId === 'string' ? params.setupId : null);
  const [detailTf, setDetailTf] = useState<Timeframe | null>(null);
  const [analystsOpen, setAnalystsOpen] = useState(false);
  const [dialog, setDialog] = useState<{ kind: 'level' | 'tv'; read: FeedRead } | null>(null);
  const [help, setHelp] = useState(false);
  const [said, setSaid] = useState('');
  const chartCtl = useRef<ChartController | null>(null);
  const detailCtl = useRef<ChartController | null>(null);
  const [rows, setRows] = useState<WatchRow[] | null>(lastRows);
  const [unknownNote, setUnknownNote] = useState('');
  const [chosen, setChosen] = useState<Shown | null>(null);
  const [fallback, setFallback] = useState<Shown | null>(null);
  const [timeframe, setTimeframe] = useState<Timeframe>('4h');
  const [levels, setLevels] = useState<DrawingObject[]>([]);
  const [view, setView] = useState<AnalystView | null>(null);
  const [theirLevels, setTheirLevels] = useState(true);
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
    // The charts start from the indicator choices saved with the account.
    TraderApiClient.prefs<{ panes?: Record<string, boolean> | null }>().then(
      (r) => r.panes && savedIndicators.apply(r.panes),
      () => {},
    );
    const timer = setInterval(() => document.visibilityState === 'visible' && reload(), 60_000);
    return () => clearInterval(timer);
  }, [reload]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (typeof params.setupId === 'string') {
      setSelected(params.setupId);
      setDetailTf(null);
      setTab('reads');
      return;
    }
    if (params.view === 'alerts' || params.view === 'analysts' || params.view === 'feed') setTab(tabOf(params.view));
    if (params.view === 'chart' && typeof params.symbol === 'string') {
      setChosen({ symbol: params.symbol, market: params.market === 'spot' ? 'spot' : 'perp', display: params.symbol });
      setTab('chart');
    }
  }, [params.setupId, params.view, params.symbol, params.market]);

  const reloadAll = () => {
    reloadFeed();
    reload();
    context.refreshPacks();
  };
  const actions = {
    levelAlert: (read: FeedRead) => setDialog({ kind: 'level', read }),
    tvAlert: (read: FeedRead) => setDialog({ kind: 'tv', read }),
    ask: (read: FeedRead) => context.askKorvi(`Walk me through the ${read.headline} chart read (read_id ${read.id}): the structure, the levels either way and what the evidence says.`),
  };
  const dismiss = (read: FeedRead) =>
    dismissRead(read.id).then(
      (entry) => {
        setSelected((id) => (id === read.id ? null : id));
        reloadAll();
        return entry;
      },
      () => null,
    );
  const undo = (id: string) => void TraderApiClient.dismiss(id, false).then(reloadAll, () => {});

  const reads = readsOf(feed);
  const engine = feed?.status ?? pack.status ?? {};
  const onKey = (a: KeyAction) => {
    if (a.kind === 'help') setHelp((h) => !h);
    else if (a.kind === 'tab') setTab(TABS[a.index][0]);
    else if (a.kind === 'reset') {
      try {
        (tab === 'chart' ? chartCtl.current : tab === 'reads' && selected ? detailCtl.current : null)?.resetView();
      } catch {
        // the chart it names was closed a moment ago
      }
    }
    else if (a.kind === 'open') {
      if (selected) setTab('reads');
    } else if (a.kind === 'step') {
      const at = stepRead(reads, selected, a.by);
      if (at < 0) return;
      const r = reads[at];
      setSelected(r.id);
      setAnalystsOpen(false);
      setDetailTf(null);
      setSaid(`${r.headline}, ${at + 1} of ${reads.length}`);
      document.getElementById(`setup-${r.id}`)?.scrollIntoView({ block: 'nearest' });
    } else if (a.kind === 'timeframe') {
      const tf = timeframes[a.index];
      if (tab === 'chart') setTimeframe(tf);
      else if (tab === 'reads' && selected) setDetailTf(tf);
      else setFilters({ ...filters, timeframe: tf });
      setSaid(`${timeframeLabels[tf]} chart`);
    }
  };
  useScreenKeys(onKey);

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

  const chartDrawings = useMemo(() => (theirLevels ? [...levels, ...viewDrawings(view)] : levels), [theirLevels, levels, view]);

  const first = rows?.[0];
  const shown: Shown | null = chosen ?? (first ? { symbol: first.symbol, market: first.market, display: first.display_symbol || first.symbol } : fallback);

  useEffect(() => {
    if (!shown) return;
    let live = true;
    setLevels([]);
    setView(null);
    TraderApiClient.analystView<{ view?: AnalystView | null }>(shown.symbol, shown.market, timeframe).then(
      (r) => live && setView(r.view ?? null),
      () => {},
    );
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
        <ChartCandlestick size={18} aria-hidden="true" />
        <h1>{T.title}</h1>
        <EngineLine status={engine} />
        <div role="tablist" aria-label={T.tabs}>
          {TABS.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'chip on' : 'chip'} onClick={() => setTab(id)}>
              {id === 'reads' && feed ? `${label} (${feed.count ?? reads.length})` : label}
            </button>
          ))}
        </div>
        <button className="kc-btn kc-dark kc-small" type="button" aria-pressed={help} onClick={() => setHelp(!help)}>
          {T.keys}
        </button>
      </header>
      <EngineBanners status={engine} stale={feed?.stale ? (feed.stale_reason ?? '') : null} />
      {help && <KeyHelp />}
      <Announcer text={said} />
      <div className="trader-body">
        <Watchlist rows={rows} note={unknownNote} selected={shown?.symbol ?? null} onOpen={(r) => setChosen({ symbol: r.symbol, market: r.market, display: r.display_symbol || r.symbol })} reload={reload} />
        <main className="trader-main">
          {tab === 'analysts' || tab === 'alerts' ? (
            <Suspense fallback={<p className="trader-muted">Loading…</p>}>
              {tab === 'analysts' ? <MyAnalysts /> : <MyAlerts markets={(rows ?? []).map((r) => ({ symbol: r.symbol, market: r.market, display: r.display_symbol || r.symbol }))} />}
            </Suspense>
          ) : tab === 'reads' ? (
            <ReadsTab
              feed={feed}
              error={feedError}
              filters={filters}
              setFilters={setFilters}
              selected={selected}
              select={(id, analysts = false) => {
                setSelected(id);
                setAnalystsOpen(analysts);
                setDetailTf(null);
              }}
              analystsOpen={analystsOpen}
              detailTf={detailTf}
              setDetailTf={setDetailTf}
              onChartReady={(c) => (detailCtl.current = c)}
              actions={actions}
              dismissed={dismiss}
              undo={undo}
              reloadAll={reloadAll}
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
                <button className="kc-btn kc-dark kc-small" type="button" aria-pressed={riskOn} title={T.riskTip} onClick={() => setRiskOn(!riskOn)}>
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
                  drawings={chartDrawings}
                  userTools
                  onPlan={setPlan}
                  onReady={({ controller }) => (chartCtl.current = controller)}
                />
                {(riskOn || plan) && (
                  <RiskCalculator plan={plan ? { ...plan, label: `${plan.label} · R:R ${plan.rr.toFixed(1)} (your numbers)` } : null} />
                )}
              </div>
              {view && (view.count ?? 0) > 0 && <AnalystViewPanel view={view} showLevels={theirLevels} onShowLevels={setTheirLevels} />}
              <p className="trader-muted">{T.levelsNote}</p>
            </>
          )}
        </main>
      </div>
      <footer className="trader-foot trader-muted">
        <span title={T.devDataTip}>{T.devData}</span>
        {T.chartsBy}
        <OutsideLink url={T.libraryHome}>{T.library}</OutsideLink>
        {' · '}
        {pack.name}
        {T.notAdvice}
      </footer>
      {dialog?.kind === 'level' && <LevelAlertModal read={dialog.read} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'tv' && <TradingViewAlertModal read={dialog.read} onClose={() => setDialog(null)} />}
    </section>
  );
}
