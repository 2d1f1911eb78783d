// What the followed analysts say about a chart, kept apart from the engine's read: a one-line
// summary for cards and the fuller panel with their calls and a switch for their levels.

import { Users } from 'lucide-react';
import type { DrawingObject } from '../drawings/objects';
import { AnalystPostCard, type Call } from './PostCard';

export interface AnalystView {
  count?: number;
  line?: string;
  relation?: string;
  relation_line?: string;
  ranking?: { moved?: string; note?: string } | null;
  drawings?: DrawingObject[] | { objects?: DrawingObject[] } | null;
  calls?: (Call & { scorecard_line?: string })[];
}

/** Their levels as drawing objects, whichever way the view carries them. */
export const viewDrawings = (view: AnalystView | null | undefined): DrawingObject[] => {
  const d = view?.drawings;
  return Array.isArray(d) ? d : (d?.objects ?? []);
};

export function AnalystViewLine({ view, onOpen }: { view: AnalystView; onOpen?: () => void }) {
  const linked = onOpen && (view.count ?? 0) > 0;
  return (
    <p className="analyst-view-line">
      <Users size={14} aria-hidden="true" />{' '}
      {linked ? (
        <button type="button" className="link-button" title="See their posts and their levels on the chart" onClick={onOpen}>
          {view.line}
        </button>
      ) : (
        <span className="trader-muted">{view.line}</span>
      )}
      {view.relation_line && <span className={view.relation === 'disagree' ? 'trader-note warn' : 'trader-muted'}> {view.relation_line}</span>}
      {view.ranking?.note && (
        <span className="trader-muted">
          {' '}
          {view.ranking.moved === 'up' ? '↗' : '↘'} {view.ranking.note}
        </span>
      )}
    </p>
  );
}

export function AnalystViewPanel({ view, showLevels, onShowLevels }: { view: AnalystView; showLevels: boolean; onShowLevels: (on: boolean) => void }) {
  return (
    <section className="analyst-view-panel" aria-label="Your analysts">
      <h3>Your analysts</h3>
      <p className="trader-muted">Their views, separate from the engine&apos;s read and its evidence.</p>
      {view.line && <p>{view.line}</p>}
      {view.relation_line && <p className={view.relation === 'disagree' ? 'trader-note warn' : 'trader-muted'}>{view.relation_line}</p>}
      {viewDrawings(view).length > 0 && (
        <label>
          <input className="kc-check" type="checkbox" checked={showLevels} onChange={(e) => onShowLevels(e.target.checked)} /> <span className="analyst-swatch" aria-hidden="true" /> Show their levels on the chart
        </label>
      )}
      {(view.calls ?? []).map((c) => (
        <div key={c.id}>
          <AnalystPostCard call={c} compact />
          {c.scorecard_line && <p className="trader-muted">{c.scorecard_line}</p>}
        </div>
      ))}
    </section>
  );
}
