// One chart read opened beside the feed: its chart with the user's own tools (and the replay of how
// it formed), its structure, levels, scenarios, derivatives and evidence.

import { useEffect, useMemo, useRef, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { timeframeLabels, timeframes, type Timeframe } from '../chart/tables';
import { EvidenceBadge } from '../cards/EvidenceBadge';
import type { ChartController } from '../chart/ChartController';
import { TraderChart } from '../view/TraderChart';
import type { FeedRead } from './feed';
import { AnalystViewPanel, viewDrawings } from '../analysts/ViewPanel';

export interface ReadActions {
  levelAlert: (r: FeedRead) => void;
  tvAlert: (r: FeedRead) => void;
  ask: (r: FeedRead) => void;
}

interface Props {
  readId: string;
  onClose: () => void;
  actions: ReadActions;
  timeframe?: Timeframe | null;
  onTimeframe?: (tf: Timeframe | null) => void;
  onChartReady?: (ctl: ChartController) => void;
  analystsOpen?: boolean;
}

const asTimeframe = (tf: string | undefined): Timeframe => (timeframes as readonly string[]).includes(tf ?? '') ? (tf as Timeframe) : '4h';

export function Scenarios({ read }: { read: FeedRead }) {
  const s = read.scenarios;
  if (!s) return null;
  const order = s.first === 'bear' ? (['bear', 'bull'] as const) : (['bull', 'bear'] as const);
  return (
    <ul className="trader-scenarios">
      {order.map((k) =>
        s[k]?.text ? (
          <li key={k} className={k} aria-label={`${k === 'bull' ? 'Bullish' : 'Bearish'} scenario: ${s[k]!.text}`}>
            <span aria-hidden="true">{k === 'bull' ? '▲' : '▼'}</span> {s[k]!.text}
          </li>
        ) : null,
      )}
    </ul>
  );
}

export function ReadDetail({ readId, onClose, actions, timeframe, onTimeframe, onChartReady, analystsOpen = false }: Props) {
  const [read, setRead] = useState<FeedRead | null>(null);
  const [theirLevels, setTheirLevels] = useState(analystsOpen);
  const panel = useRef<HTMLDivElement | null>(null);
  const [error, setError] = useState('');
  const [ownTf, setOwnTf] = useState<Timeframe | null>(null);
  useEffect(() => {
    let live = true;
    setRead(null);
    setError('');
    TraderApiClient.setup<FeedRead>(readId).then(
      (r) => live && setRead(r),
      (e: unknown) => live && setError(toTraderError(e).message),
    );
    return () => {
      live = false;
    };
  }, [readId]);
  const hasView = (read?.analyst_view?.count ?? 0) > 0;
  const readTf = asTimeframe(read?.timeframe);
  const tf = (onTimeframe ? timeframe : ownTf) ?? readTf;
  const own = tf === readTf;
  const drawings = useMemo(
    () => [...(own ? (read?.drawings?.objects ?? []) : []), ...(theirLevels ? viewDrawings(read?.analyst_view) : [])],
    [own, read, theirLevels],
  );
  useEffect(() => {
    if (analystsOpen && hasView) panel.current?.scrollIntoView({ block: 'nearest' });
  }, [analystsOpen, hasView]);
  if (error) return <aside className="trader-detail"><p className="trader-note warn">{error}</p></aside>;
  if (!read) return <aside className="trader-detail"><p className="trader-muted">Loading the chart read…</p></aside>;
  const setTf = (next: Timeframe) => (onTimeframe ? onTimeframe(next === readTf ? null : next) : setOwnTf(next));
  const stale = read.freshness?.stale || read.stale;
  const label = timeframeLabels[readTf];
  return (
    <aside className="trader-detail" aria-label={read.headline}>
      <header>
        <h2>{read.headline}</h2> <EvidenceBadge status={read.evidence_status} />
        {stale && <span className="tc-chip">{read.freshness?.note || 'Stale data'}</span>}
        <button type="button" className="icon-btn modal-close" aria-label="Close the chart read" onClick={onClose}>
          ×
        </button>
      </header>
      <TraderChart
        symbol={read.symbol}
        market={read.market}
        displaySymbol={read.display_symbol}
        timeframe={tf}
        onTimeframe={setTf}
        drawings={drawings}
        focusTime={own ? read.detected_at : null}
        userTools
        onReady={({ controller }) => onChartReady?.(controller)}
      />
      {!own && (
        <p className="trader-muted">
          {`This read's drawings belong to the ${label} chart. `}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setTf(readTf)}>
            Back to {label}
          </button>
        </p>
      )}
      {!!read.structure?.length && (
        <section>
          <h3>Structure</h3>
          {read.structure.map((t) => <p key={t}>{t}</p>)}
        </section>
      )}
      {!!(read.key_levels?.length || read.fibonacci?.length) && (
        <section>
          <h3>Key levels</h3>
          {read.key_levels?.map((k, i) => k.text && <p key={`k${i}`}>{k.text}</p>)}
          {read.fibonacci?.map((t) => <p key={t}>{t}</p>)}
        </section>
      )}
      {read.scenarios && (
        <section>
          <h3>Scenarios</h3>
          <Scenarios read={read} />
          {read.scenarios.invalidation?.text && <p>{read.scenarios.invalidation.text}.</p>}
        </section>
      )}
      {!!read.derivatives?.length && (
        <section>
          <h3>Derivatives</h3>
          {read.derivatives.map((t) => <p key={t}>{t}</p>)}
        </section>
      )}
      <section>
        <h3>Evidence</h3>
        {read.evidence_line && <p>{read.evidence_line}</p>}
        {read.evidence?.requires && <p>Proven needs {read.evidence.requires}.</p>}
        <p>A chart read describes the chart. It isn&apos;t a signal and it isn&apos;t advice.</p>
      </section>
      {hasView && (
        <div ref={panel}>
          <AnalystViewPanel view={read.analyst_view!} showLevels={theirLevels} onShowLevels={setTheirLevels} />
        </div>
      )}
      <div className="trader-card-actions">
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => actions.levelAlert(read)}>
          {' Alert me at a level'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => actions.tvAlert(read)}>
          {' TradingView alert'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => actions.ask(read)}>
          {' Ask Korvi'}
        </button>
      </div>
    </aside>
  );
}
