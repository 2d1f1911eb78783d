// The Chart reads tab: the engine's chart reads with filters, each with its evidence and the actions
// the user can take on it; a dismissal can be undone or brought back later, and a selected read
// opens beside the feed.

import { useEffect, useState } from 'react';
import { Switch } from '../../../core/ui';
import { relativeTime } from '../../time';
import { TraderApiClient } from '../client/TraderApiClient';
import { structureTypes, timeframeLabels, timeframes, type Timeframe } from '../chart/tables';
import type { ChartController } from '../chart/ChartController';
import { EvidenceBadge } from '../cards/EvidenceBadge';
import { Choice } from '../view/Choice';
import { DismissedView } from './Dismissed';
import { defaultFilters, hiddenNote, isDefault, readsOf, undoText, type DismissEntry, type Feed, type FeedRead, type Filters } from './feed';
import { ReadDetail, Scenarios, type ReadActions } from './ReadDetail';
import { ReadThumb } from './ReadThumb';
import { AnalystViewLine } from '../analysts/ViewPanel';

export type { FeedRead } from './feed';

interface Props {
  feed: Feed | null;
  error: string;
  filters: Filters;
  setFilters: (f: Filters) => void;
  selected: string | null;
  select: (id: string | null, analysts?: boolean) => void;
  analystsOpen: boolean;
  detailTf: Timeframe | null;
  setDetailTf: (tf: Timeframe | null) => void;
  onChartReady: (ctl: ChartController) => void;
  actions: ReadActions;
  dismissed: (r: FeedRead) => Promise<DismissEntry | null>;
  undo: (id: string) => void;
  reloadAll: () => void;
}

const UNDO_MS = 9000;

const pick = (label: string, value: string, options: [string, string][], set: (v: string) => void) => <Choice label={label} value={value} options={options} onChange={set} />;

function ReadCard({ read, selected, actions, open, analysts, dismiss }: { read: FeedRead; selected: boolean; actions: ReadActions; open: () => void; analysts: () => void; dismiss: () => void }) {
  const levels = (read.key_levels ?? []).map((k) => k.text).filter(Boolean).slice(0, 2);
  return (
    <article id={`setup-${read.id}`} className={selected ? 'setup-card read-card selected' : 'setup-card read-card'}>
      <button type="button" className="kc-plain read-card-open" onClick={open}>
        <ReadThumb read={read} />
        <strong>{read.headline}</strong> <EvidenceBadge status={read.evidence_status} />
        {read.structure?.[0] && <span className="trader-muted">{read.structure[0]}</span>}
        {levels.map((t) => (
          <span key={t}>{t}</span>
        ))}
        {read.fibonacci?.[0] && <span>{read.fibonacci[0]}</span>}
        <Scenarios read={read} />
        {!!read.derivatives?.length && <span className="trader-muted">{read.derivatives.slice(0, 2).join(' · ')}</span>}
        {read.evidence_line && <span className="trader-muted">{read.evidence_line}</span>}
        {read.age && (
          <span className="trader-muted">
            Read {read.age} {read.stale && <span className="tc-chip">Stale data</span>}
          </span>
        )}
      </button>
      {read.analyst_view && <AnalystViewLine view={read.analyst_view} onOpen={analysts} />}
      <div className="trader-card-actions">
        <button className="kc-btn kc-dark kc-small" type="button" onClick={open}>
          {' Open chart'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" title="Pick a level; Korvi's engine watches it for you" onClick={() => actions.levelAlert(read)}>
          {' Alert me at a level'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" title="Create an alert on your TradingView account (asks first)" onClick={() => actions.tvAlert(read)}>
          {' TradingView alert'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => actions.ask(read)}>
          {' Ask Korvi'}
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" title="Hide this read" onClick={dismiss}>
          {' Dismiss'}
        </button>
      </div>
    </article>
  );
}

export function ReadsTab(p: Props) {
  const { feed, filters, setFilters } = p;
  const [undo, setUndo] = useState<{ id: string; entry: DismissEntry } | null>(null);
  const [showDismissed, setShowDismissed] = useState(false);
  const reads = readsOf(feed);
  const proven = feed?.proven ?? [];

  // Each dismissal gets its own 9 s, even when it follows another one.
  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);

  const dismiss = (r: FeedRead) =>
    void p.dismissed(r).then((entry) => {
      if (entry) setUndo({ id: r.id, entry });
    });
  const set = (change: Partial<Filters>) => setFilters({ ...filters, ...change });
  const note = feed ? hiddenNote(feed, filters.everything) : null;
  const card = (r: FeedRead) => <ReadCard key={r.id} read={r} selected={p.selected === r.id} actions={p.actions} open={() => p.select(r.id)} analysts={() => p.select(r.id, true)} dismiss={() => dismiss(r)} />;

  return (
    <div className={p.selected ? 'trader-reads with-detail' : 'trader-reads'}>
      <div className="trader-feed">
        {proven.length > 0 && (
          <section aria-label="Proven signals">
            <h2>Proven signals</h2>
            <p className="trader-muted">Kinds of setup that stayed positive after costs on 300+ unseen trades and 3+ months of live paper record. Each shows its evidence.</p>
            <div className="trader-read-grid">{proven.map(card)}</div>
          </section>
        )}
        <div className="trader-filters" role="group" aria-label="Filters">
          {pick('Market', filters.market, [['', 'Spot and perps'], ['spot', 'Spot'], ['perp', 'Perps']], (v) => set({ market: v as Filters['market'] }))}
          {pick('Timeframe', filters.timeframe, [['', 'All timeframes'], ...timeframes.map((tf): [string, string] => [tf, timeframeLabels[tf]])], (v) => set({ timeframe: v }))}
          {pick('Chart structure', filters.type, [['', 'Every structure'], ...Object.entries(structureTypes)], (v) => set({ type: v }))}
          {pick('Status', filters.status, [['active', 'Current'], ['all', 'Current and past']], (v) => set({ status: v as Filters['status'] }))}
        </div>
        <div className="trader-hidden-note">
          {note && <span className="trader-muted">{note}</span>}
          <label>
            <Switch checked={filters.everything} onChange={(on) => set({ everything: on })} label="Show everything" /> Show everything
          </label>
          <button type="button" className="link-button" onClick={() => setShowDismissed(true)}>
            Dismissed items
          </button>
        </div>
        {undo && (
          <div className="trader-undo" role="status">
            <span>{undoText(undo.entry)}</span>{' '}
            <button
              className="kc-btn kc-dark kc-small"
              type="button"
              onClick={() => {
                p.undo(undo.id);
                setUndo(null);
              }}
            >
              Undo
            </button>
          </div>
        )}
        {showDismissed && <DismissedView onClose={() => setShowDismissed(false)} changed={p.reloadAll} />}
        <p className="trader-muted">
          Chart reads describe what the charts show — structure, levels, both scenarios, the derivatives picture — and what the history says about that kind of chart. They aren&apos;t signals.
        </p>
        {p.error && <p className="trader-note warn">{p.error}</p>}
        {feed === null ? (
          !p.error && (
            <div className="trader-read-grid" aria-busy="true">
              {[0, 1, 2].map((i) => (
                <div key={i} className="setup-card read-card skeleton" />
              ))}
            </div>
          )
        ) : reads.length === 0 ? (
          <div className="trader-empty">
            <p>Nothing stands out on the charts right now.</p>
            <p className="trader-muted">That&apos;s a normal answer. Last scan {relativeTime(feed.last_scan)}.</p>
            {!isDefault(filters) && (
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setFilters(defaultFilters)}>
                Clear the filters
              </button>
            )}
          </div>
        ) : (
          <div className="trader-read-grid">{reads.map(card)}</div>
        )}
        {feed?.ranking_note && <p className="trader-muted">{feed.ranking_note}</p>}
        {feed?.disclaimer && <p className="trader-muted">{feed.disclaimer}</p>}
      </div>
      {p.selected && (
        <ReadDetail key={`${p.selected}:${p.analystsOpen}`} analystsOpen={p.analystsOpen} readId={p.selected} onClose={() => p.select(null)} actions={p.actions} timeframe={p.detailTf} onTimeframe={p.setDetailTf} onChartReady={p.onChartReady} />
      )}
    </div>
  );
}

export const dismissRead = (id: string) => TraderApiClient.dismiss<{ entry?: DismissEntry | null }>(id, true).then((r) => r?.entry ?? null);
