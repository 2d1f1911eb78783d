// The trading pack's one chart component: candles from the shared cache first, older history on
// scroll-back, a live last bar, the derivatives panes, and the user's own levels, trendlines and
// plan box saved per symbol.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { ChartController, type ChartStyle, type Readout } from '../chart/ChartController';
import { chartColors } from '../chart/colors';
import { formatCompact, formatPrice, formatSignedPct } from '../chart/format';
import { timeframeLabels, type IndicatorFlags, type Timeframe } from '../chart/tables';
import type { DrawingObject } from '../drawings/objects';
import { addTarget, alertFromRecord, planOf, toObjects, withNewBox, type Hit, type Plan, type UserRecord } from '../userdraw/records';
import { UserDrawings } from '../userdraw/UserDrawings';
import { backfill, BACKFILL_EDGE, keyOf, liveTick, LIVE_EVERY_MS, loadCandles } from './candles';
import { ChartToolbar, type Tool } from './ChartToolbar';
import { compactIndicators, HIDE_ENGINE_KEY, INDICATORS_KEY, pngName, readIndicators, readKey, readStyle, savedIndicators, STYLE_KEY, writeKey } from './storage';
import { CHART_TEXTS as T, fill } from './texts';
import { saveDataUrl } from './savePng';
import { usePanes } from './usePanes';
import { useDrawingInput } from './useDrawingInput';
import { canReplay } from './replay';
import { ReplayBar, useReplay } from './useReplay';

export interface TraderChartProps {
  symbol: string;
  market: Market;
  timeframe: Timeframe;
  displaySymbol?: string;
  drawings?: DrawingObject[];
  focusTime?: number | null;
  onTimeframe?: (tf: Timeframe) => void;
  compact?: boolean;
  toolbar?: boolean;
  live?: boolean;
  onReady?: (r: { snapshot: () => string | null; controller: ChartController }) => void;
  onLoaded?: (ms: number, fromCache: boolean) => void;
  userTools?: boolean;
  onPlan?: (plan: Plan | null) => void;
  height?: number;
}

type LoadState = { kind: 'loading' } | { kind: 'ready'; stale: boolean; note: string | null } | { kind: 'empty'; message: string } | { kind: 'error'; message: string };

let panesTimer: ReturnType<typeof setTimeout> | undefined;

type DrawingRecord = Exclude<UserRecord, { kind: 'position' }>;

export function TraderChart(props: TraderChartProps) {
  const { symbol, market, timeframe, compact = false, live = true, userTools = false, toolbar = true } = props;
  const name = props.displaySymbol || symbol;
  const hostRef = useRef<HTMLDivElement | null>(null);
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  const hostCallback = useCallback((el: HTMLDivElement | null) => {
    hostRef.current = el;
    setHost(el);
  }, []);
  const [ctl, setCtl] = useState<ChartController | null>(null);
  const [state, setState] = useState<LoadState>({ kind: 'loading' });
  const [decimals, setDecimals] = useState(2);
  const [readout, setReadout] = useState<Readout | null>(null);
  const [barCount, setBarCount] = useState<number | null>(null);
  const [style, setStyle] = useState<ChartStyle>(() => (compact ? 'candles' : readStyle()));
  const [flags, setFlags] = useState<IndicatorFlags>(() => (compact ? compactIndicators() : readIndicators()));
  const [log, setLog] = useState(false);
  const [hideEngine, setHideEngine] = useState(() => readKey(HIDE_ENGINE_KEY) === '1');
  const [tool, setTool] = useState<Tool>('none');
  const [firstPoint, setFirstPoint] = useState<{ t: number; p: number } | null>(null);
  const [selected, setSelected] = useState<Hit | null>(null);
  const [dragList, setDragList] = useState<UserRecord[] | null>(null);
  const [alertMsg, setAlertMsg] = useState('');
  const shownKey = useRef('');
  const chartKey = useMemo(() => ({ symbol, market, timeframe }), [symbol, market, timeframe]);
  const key = keyOf(chartKey);
  shownKey.current = key;
  const cb = useRef(props);
  cb.current = props;

  const store = useMemo(
    () =>
      new UserDrawings(
        (k) => TraderApiClient.drawings<{ drawings?: UserRecord[] }>(k.symbol, k.market).then((r) => r.drawings ?? []),
        (k, list) => TraderApiClient.saveDrawings(k.symbol, k.market, list),
      ),
    [],
  );
  const saved = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.list,
  );
  const records = dragList ?? saved;

  // Mounting: one controller for the component's life, recoloured when the theme changes.
  useEffect(() => {
    const el = hostRef.current;
    if (!el) return;
    const c = new ChartController(el, chartColors(), { compact, interactive: true });
    const offCross = c.onCrosshairMove((r) => setReadout(r ?? c.latest));
    const watch = new MutationObserver(() => c.setColors(chartColors()));
    watch.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    setCtl(c);
    cb.current.onReady?.({
      snapshot: () => {
        try {
          return c.snapshot();
        } catch {
          return null;
        }
      },
      controller: c,
    });
    return () => {
      offCross();
      watch.disconnect();
      c.dispose();
      setCtl(null);
    };
  }, [compact]);

  useEffect(() => () => store.dispose(), [store]);

  // Loading: the cache answers at once when it can; late replies only fill the cache.
  useEffect(() => {
    if (!ctl) return;
    const started = performance.now();
    let cachedShown = false;
    const stillShown = () => shownKey.current === key;
    const show = (bars: number, stale: boolean, note: string | null) =>
      setState(bars > 0 ? { kind: 'ready', stale, note } : { kind: 'empty', message: T.noData });
    setState({ kind: 'loading' });
    loadCandles(chartKey, compact, (e) => {
      cachedShown = true;
      ctl.setBars(e.bars, e.stepMs, e.decimals);
      setDecimals(e.decimals);
      show(e.bars.length, e.stale, e.note);
      setReadout(ctl.latest);
      setBarCount(ctl.barCount);
      cb.current.onLoaded?.(performance.now() - started, true);
    }).then(
      ({ entry, cached, fetched }) => {
        if (!fetched || !stillShown()) return;
        ctl.setBars(entry.bars, entry.stepMs, entry.decimals, { keepView: cached });
        setDecimals(entry.decimals);
        show(entry.bars.length, entry.stale, entry.note);
        setReadout(ctl.latest);
        setBarCount(ctl.barCount);
        if (!cached) cb.current.onLoaded?.(performance.now() - started, false);
      },
      (err: unknown) => {
        if (!cachedShown && stillShown()) setState({ kind: 'error', message: toTraderError(err).message });
      },
    );
  }, [ctl, key, chartKey, compact]);

  const { replay, start: startReplay, controls: replayControls } = useReplay(ctl, props.drawings, key);
  const replaying = useRef(false);
  replaying.current = replay !== null;

  // Older history when the user scrolls back to the first bars; not while a replay counts bars.
  useEffect(() => {
    if (!ctl || compact) return;
    return ctl.onVisibleRange((range) => {
      if (!range || range.from > BACKFILL_EDGE || replaying.current) return;
      backfill(chartKey).then(
        (older) => {
          if (older && older.length > 0 && shownKey.current === key) ctl.prependOlder(older);
        },
        () => {},
      );
    });
  }, [ctl, key, chartKey, compact]);

  // The live last bar.
  useEffect(() => {
    if (!ctl || compact || !live) return;
    const timer = setInterval(() => {
      if (document.visibilityState !== 'visible') return;
      liveTick(chartKey, () => shownKey.current === key, (b) => ctl.updateLast(b)).catch(() => {});
    }, LIVE_EVERY_MS);
    return () => clearInterval(timer);
  }, [ctl, key, chartKey, compact, live]);

  // The user's drawings follow the symbol and market, not the timeframe.
  useEffect(() => {
    if (!userTools) return;
    setSelected(null);
    setTool('none');
    setFirstPoint(null);
    setDragList(null);
    void store.switchTo({ symbol, market });
  }, [store, symbol, market, userTools]);

  const step = ctl?.stepMs ?? 3_600_000;
  useEffect(() => {
    if (!ctl) return;
    const engine = (props.drawings ?? []).filter((o) => !hideEngine || o.role === 'user' || o.role === 'analyst');
    ctl.setDrawings([...engine, ...(userTools ? toObjects(records, step, decimals) : [])]);
  }, [ctl, props.drawings, hideEngine, records, userTools, decimals, step, state]);

  useEffect(() => {
    if (userTools) cb.current.onPlan?.(planOf(saved, market, decimals, name));
  }, [saved, market, decimals, name, userTools]);

  useEffect(() => {
    ctl?.setStyle(style);
    if (!compact) writeKey(STYLE_KEY, style);
  }, [ctl, style, compact]);
  useEffect(() => ctl?.setLog(log), [ctl, log]);
  useEffect(() => {
    ctl?.setIndicators(flags);
  }, [ctl, flags]);
  // The account's saved choices reach a chart already drawn, until the user picks their own here.
  const userFlipped = useRef(false);
  useEffect(() => {
    if (compact) return;
    return savedIndicators.subscribe(() => {
      if (!userFlipped.current) setFlags(readIndicators());
    });
  }, [compact]);

  useEffect(() => {
    if (ctl && props.focusTime && state.kind === 'ready') ctl.jumpTo(props.focusTime);
  }, [ctl, props.focusTime, state.kind, key]);

  const paneNote = usePanes(ctl, chartKey, flags, compact);

  useDrawingInput({
    ctl,
    host,
    enabled: userTools,
    tool,
    setTool,
    firstPoint,
    setFirstPoint,
    list: () => store.list,
    edit: (list) => {
      setDragList(null);
      store.edit(list);
    },
    preview: setDragList,
    select: setSelected,
    decimals,
  });

  const flip = (k: keyof IndicatorFlags) => {
    const next = { ...flags, [k]: !flags[k] };
    userFlipped.current = true;
    setFlags(next);
    if (compact) return;
    writeKey(INDICATORS_KEY, JSON.stringify(next));
    clearTimeout(panesTimer);
    panesTimer = setTimeout(() => void TraderApiClient.savePanes({ ...next }).catch(() => {}), 800);
  };

  const sel = selected ? records.find((r) => r.id === selected.id) : undefined;

  const alertFrom = (r: DrawingRecord) => {
    const last = ctl?.lastBar;
    const alert = alertFromRecord(r, chartKey, last ? { time: last.time * 1000, close: last.close } : null);
    TraderApiClient.saveUserAlert(alert).then(
      () => setAlertMsg(fill(T.alertSaved, { dir: alert.params.direction, what: r.kind === 'level' ? formatPrice(r.price, decimals) : T.yourTrendline })),
      (err: unknown) => setAlertMsg(toTraderError(err).message),
    );
  };

  const savePng = () => {
    if (ctl) saveDataUrl(ctl.snapshot(), pngName(name, timeframe));
  };

  const tfLabel = timeframeLabels[timeframe] ?? timeframe;
  const height = props.height ?? (compact ? 230 : undefined);
  const bar = readout ?? ctl?.latest ?? null;

  return (
    <div className="trader-chart-view" data-compact={compact || undefined}>
      {toolbar && (
        <ChartToolbar
          compact={compact}
          timeframe={timeframe}
          onTimeframe={props.onTimeframe}
          style={style}
          onStyle={setStyle}
          flags={flags}
          onFlag={flip}
          log={log}
          onLog={() => setLog(!log)}
          engine={{
            shown: (props.drawings ?? []).some((o) => o.role !== 'user' && o.role !== 'analyst'),
            hidden: hideEngine,
            toggle: () => {
              writeKey(HIDE_ENGINE_KEY, hideEngine ? '0' : '1');
              setHideEngine(!hideEngine);
            },
          }}
          userTools={userTools}
          tool={tool}
          onTool={(t) => {
            setTool(t);
            setFirstPoint(null);
          }}
          onBox={(dir) => {
            const last = ctl?.lastBar;
            if (!last) return;
            const next = withNewBox(store.list, dir, last.close, last.time * 1000, decimals);
            store.edit(next.records);
            setSelected({ id: next.id, handle: 'entry' });
          }}
          onSetup={props.focusTime ? () => ctl?.jumpTo(props.focusTime!) : undefined}
          onReset={() => ctl?.resetView()}
          onReplay={canReplay(props.drawings) && !replay ? startReplay : undefined}
          onPng={savePng}
        />
      )}
      <div className="tc-readout">
        <strong>{name}</strong> <span>{tfLabel}</span>
        {bar && (
          <>
            {' '}
            O {formatPrice(bar.open, decimals)} H {formatPrice(bar.high, decimals)} L {formatPrice(bar.low, decimals)} C {formatPrice(bar.close, decimals)}{' '}
            <span className={bar.change >= 0 ? 'up' : 'down'}>
              {bar.change >= 0 ? '▲' : '▼'} {formatSignedPct(bar.change, 2)}
            </span>
            {!compact && ` ${T.vol} ${formatCompact(bar.volume)}`}
          </>
        )}
        {state.kind === 'ready' && state.stale && (
          <span className="tc-chip" title={state.note || T.staleTip}>
            {T.stale}
          </span>
        )}
      </div>
      {/* Always there, so the chart under the pointer never moves when a tool or a selection shows it. */}
      {!compact && (
        <div className="tc-drawbar" data-testid="chart-drawbar">
          {tool === 'level' && <span>{T.clickLevel}</span>}
          {tool === 'trend' && <span>{firstPoint ? T.clickSecond : T.clickFirst}</span>}
          {tool === 'none' && sel && (
            <>
              <span>
                {sel.kind === 'position'
                  ? fill(T.boxLine, { dir: sel.stop < sel.entry ? 'long' : 'short', rr: (planOf([sel], market, decimals, name)?.rr ?? 0).toFixed(1) })
                  : sel.kind === 'level'
                    ? fill(T.levelLine, { price: formatPrice(sel.price, decimals) })
                    : T.trendLine}
              </span>
              {sel.kind !== 'position' && (
                <button className="kc-plain" type="button" onClick={() => alertFrom(sel)}>
                  {T.alertMe}
                </button>
              )}
              {sel.kind === 'position' && sel.targets.length < 3 && (
                <button className="kc-plain" type="button" onClick={() => store.edit(store.list.map((r) => (r.id === sel.id && r.kind === 'position' ? addTarget(r) : r)))}>
                  {T.addTarget}
                </button>
              )}
              <button
                className="kc-plain"
                type="button"
                onClick={() => {
                  store.edit(store.list.filter((r) => r.id !== sel.id));
                  setSelected(null);
                }}
              >
                {T.remove}
              </button>
            </>
          )}
          {alertMsg && (
            <span role="status">
              {alertMsg}{' '}
              <button className="kc-plain" type="button" onClick={() => setAlertMsg('')}>
                {T.ok}
              </button>
            </span>
          )}
          {paneNote && <span className="tc-panenote" title={paneNote}>{paneNote}</span>}
        </div>
      )}
      {replay && <ReplayBar replay={replay} controls={replayControls} />}
      <div
        ref={hostCallback}
        className="tc-host"
        role="img"
        aria-label={fill(T.chartLabel, { name, tf: tfLabel })}
        data-testid="trader-chart"
        data-state={state.kind}
        data-bars={barCount ?? undefined}
        data-drawings={userTools ? saved.length : undefined}
        style={height ? { height } : undefined}
      >
        {state.kind !== 'ready' && <div className="tc-state">{state.kind === 'loading' ? T.loading : state.message || T.noData}</div>}
      </div>
    </div>
  );
}
