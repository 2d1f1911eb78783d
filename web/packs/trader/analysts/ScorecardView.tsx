// An analyst's scorecard: how their counted calls did overall, per market and per timeframe,
// against what chance alone would give, and what was left out of the count.

import { timeframeLabels, type Timeframe } from '../chart/tables';

export interface ScoreRow {
  n?: number;
  enough?: boolean;
  hit_rate?: number | null;
  baseline?: number | null;
  avg_move_pct?: number | null;
  levels_tested?: number | null;
  levels_held?: number | null;
  proven?: boolean;
}

export interface Scorecard {
  handle?: string;
  line?: string;
  overall?: ScoreRow;
  by_market?: Record<string, ScoreRow>;
  by_timeframe?: Record<string, ScoreRow>;
  min_calls?: number;
  proven_calls?: number;
  waiting?: number;
  unclear?: number;
  history?: number;
  no_data?: number;
  timing_unknown?: number;
  deleted?: number;
  method?: string;
}

const DASH = '–';
const fin = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const pct = (v: number | null | undefined) => (fin(v) ? `${Math.round(v * 100)}%` : DASH);

/** The table's rows: a label and the five cells. */
export function scoreRows(card: Scorecard): [string, string[]][] {
  const cells = (r: ScoreRow): string[] => [
    fin(r.n) ? String(r.n) : DASH,
    r.enough ? pct(r.hit_rate) : `needs ${card.min_calls ?? DASH}`,
    pct(r.baseline),
    fin(r.avg_move_pct) ? `${r.avg_move_pct > 0 ? '+' : ''}${r.avg_move_pct.toFixed(1)}%` : DASH,
    fin(r.levels_tested) && r.levels_tested > 0 ? `${r.levels_held ?? 0} of ${r.levels_tested}` : DASH,
  ];
  const rows: [string, string[]][] = [];
  if (card.overall) rows.push(['All', cells(card.overall)]);
  for (const [m, r] of Object.entries(card.by_market ?? {})) rows.push([m === 'stocks' ? 'Stocks' : 'Crypto', cells(r)]);
  for (const [tf, r] of Object.entries(card.by_timeframe ?? {})) rows.push([timeframeLabels[tf as Timeframe] ?? tf, cells(r)]);
  return rows;
}

export function scoreFooter(card: Scorecard): string {
  const n = (v: number | undefined) => v ?? 0;
  let text = `${n(card.waiting)} waiting for their horizon · ${n(card.unclear)} unclear (not counted) · ${n(card.history)} read after the fact (not counted)`;
  if (n(card.no_data)) text += ` · ${card.no_data} without engine prices`;
  if (n(card.timing_unknown)) text += ` · ${card.timing_unknown} timing unknown (not counted)`;
  if (n(card.deleted)) text += ` · includes ${card.deleted} whose posts were later deleted`;
  return text;
}

export function ScorecardView({ card }: { card: Scorecard }) {
  const o = card.overall;
  return (
    <section className="analyst-scorecard" aria-label={`Scorecard for @${card.handle ?? ''}`}>
      <p>
        {card.line} {o?.proven && <span className="tc-chip">Proven</span>}
      </p>
      {o && !o.enough && (
        <p className="trader-muted">
          {`Not enough calls yet: ${o.n ?? 0} scored of the ${card.min_calls ?? 0} needed before a hit rate is shown (${card.proven_calls ?? 0} and a result above the baseline to count as proven).`}
        </p>
      )}
      <table>
        <thead>
          <tr>
            <th />
            <th>Calls</th>
            <th>Played out</th>
            <th title="What chance alone would give the same calls">Baseline</th>
            <th title="Average move their way at the end of each call's horizon">Avg move</th>
            <th title="Their support / resistance levels that price tested, and how many held">Levels held</th>
          </tr>
        </thead>
        <tbody>
          {scoreRows(card).map(([label, cells]) => (
            <tr key={label}>
              <th scope="row">{label}</th>
              {cells.map((c, i) => (
                <td key={i}>{c}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <p className="trader-muted">{scoreFooter(card)}</p>
      {card.method && <p className="trader-muted">{card.method}</p>}
    </section>
  );
}
