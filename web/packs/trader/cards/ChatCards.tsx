// The trading cards a reply can carry: a chart, a list of chart reads, the paper record and the
// followed analysts. Each opens the trading screen at the right place.

import { useEffect, useState } from 'react';
import type { PackCardProps } from '../../registry';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { formatR } from '../chart/format';
import { timeframeLabels, type Timeframe } from '../chart/tables';
import type { DrawingObject } from '../drawings/objects';
import { TraderChart } from '../view/TraderChart';
import { EvidenceBadge } from './EvidenceBadge';
import { OutsideLink } from './OutsideLink';
import '../trader.css';

interface Read {
  id: string;
  headline?: string;
  evidence_status?: string;
  evidence_line?: string;
  timeframe?: string;
  detected_at?: number;
  drawings?: { objects?: DrawingObject[] } | null;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const tfOf = (v: unknown): Timeframe => (typeof v === 'string' && v in timeframeLabels ? (v as Timeframe) : '4h');
const TRADER = { packId: 'trader', screen: 'trader' };

export function ChartCard({ card, context }: PackCardProps) {
  const setupId = str(card.setup_id);
  const symbol = str(card.symbol);
  const market: Market = card.market === 'spot' ? 'spot' : 'perp';
  const [timeframe, setTimeframe] = useState<Timeframe>(tfOf(card.timeframe));
  const [read, setRead] = useState<Read | null>(null);
  const [problem, setProblem] = useState('');
  useEffect(() => {
    if (!setupId) return;
    TraderApiClient.setup<Read>(setupId).then(setRead, (e: unknown) => setProblem(toTraderError(e).message));
  }, [setupId]);
  const name = str(card.display_symbol) || symbol;
  const title = read?.headline || `${name} · ${timeframeLabels[tfOf(card.timeframe)]}`;
  const own = read !== null && (read.timeframe ?? card.timeframe) === timeframe;
  const drawings = own ? (read?.drawings?.objects ?? []) : [];
  const focus = own ? (read?.detected_at ?? null) : null;
  const expand = () =>
    context.showInWorkspace(
      <div className="trader-workspace-chart">
        <h3>{title}</h3>
        <TraderChart symbol={symbol} market={market} timeframe={timeframe} displaySymbol={name} drawings={drawings} focusTime={focus} height={420} />
      </div>,
      title,
    );
  return (
    <div className="message-card trader-card chart-card">
      <div className="trader-card-head">
        <strong>{title}</strong> {read && <EvidenceBadge status={read.evidence_status} />}
      </div>
      {problem && <p className="trader-note warn">{problem}</p>}
      <TraderChart symbol={symbol} market={market} timeframe={timeframe} displaySymbol={name} drawings={drawings} focusTime={focus} onTimeframe={setTimeframe} compact />
      {read?.evidence_line && <p className="trader-muted">{read.evidence_line}</p>}
      <div className="trader-card-actions">
        <button className="kc-btn kc-dark kc-small" type="button" onClick={expand}>
          {' Expand'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => context.openPack({ ...TRADER, params: setupId ? { view: 'setup', setupId } : { view: 'feed' } })}>
          {' Open in Charting & Trading'}
        </button>
      </div>
    </div>
  );
}

export function SetupsCard({ card, context }: PackCardProps) {
  const items = Array.isArray(card.items) ? (card.items as Read[]) : [];
  return (
    <div className="message-card trader-card setups-card">
      {card.empty ? (
        <p>Nothing stands out on the charts right now — a normal answer.</p>
      ) : (
        items.map((it) => (
          <button key={it.id} type="button" className="kc-menu-item trader-card-item" onClick={() => context.openPack({ ...TRADER, params: { view: 'setup', setupId: it.id } })}>
            <span>{it.headline}</span> <EvidenceBadge status={it.evidence_status ?? 'unproven'} />
          </button>
        ))
      )}
    </div>
  );
}

interface RecordRow {
  n?: number;
  enough?: boolean;
  win_rate?: number;
  expectancy?: number;
}

export function RecordCard(_: PackCardProps) {
  const [rec, setRec] = useState<{ published?: number; finished?: number; overall?: RecordRow; groups?: Record<string, RecordRow> } | null>(null);
  useEffect(() => {
    TraderApiClient.record<typeof rec>('overall').then(setRec, () => {});
  }, []);
  const row = rec?.overall ?? rec?.groups?.overall;
  return (
    <div className="message-card trader-card record-card">
      <strong>Evidence</strong>
      <p>
        Proven needs after-cost results clearly above zero on 300+ unseen trades, then 3 months of a consistent live paper record. Nothing is proven today: everything is a chart read.
      </p>
      <p>
        {!rec
          ? 'Loading…'
          : `Paper record: ${rec.published ?? 0} published · ${rec.finished ?? 0} finished · ` +
            (row?.enough
              ? `${Math.round((row.win_rate ?? 0) * 100)}% reached the first level · ${formatR(row.expectancy)} per read · n = ${row.n ?? 0}`
              : `not enough finished yet (${row?.n ?? 0})`)}
      </p>
    </div>
  );
}

interface Call {
  id: string;
  handle?: string;
  summary?: string;
  url?: string;
}

export function AnalystsCard({ card, context }: PackCardProps) {
  const calls = Array.isArray(card.calls) ? (card.calls as Call[]) : [];
  const symbol = str(card.symbol);
  const heading = card.scorecards ? "Your analysts' scorecards" : symbol ? `Your analysts on ${symbol}` : 'Your analysts';
  return (
    <div className="message-card trader-card analysts-card">
      <strong>{heading}</strong>
      <ul>
        {calls.map((c) => (
          <li key={c.id}>
            @{c.handle} {c.summary}
            {c.url && (
              <>
                {' · '}
                <OutsideLink url={c.url}>post</OutsideLink>
              </>
            )}
          </li>
        ))}
      </ul>
      {Boolean(card.empty) && !card.scorecards && <p>Nothing from them in that time.</p>}
      <p className="trader-muted">Their views, credited to them. Not the engine&apos;s evidence and not advice.</p>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={() => context.openPack({ ...TRADER, params: { view: 'analysts' } })}>
        Open My analysts
      </button>
    </div>
  );
}
