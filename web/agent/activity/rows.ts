// The rows of one run: notes, single steps and folded groups of adjacent finished steps, with
// their summaries.

import { STEP_KINDS, stepTitle } from './plainSteps';
import type { ActivityStep, GroupSummaries } from './types';

export type FeedRow =
  | { type: 'note'; key: string; text: string }
  | { type: 'step'; key: string; step: ActivityStep; live: boolean }
  | { type: 'group'; key: string; groupKey: string; steps: ActivityStep[]; summary: string };

/** "Read 2 files · Ran 1 command · 1 step", from the steps' kinds in the order of the kind table. */
export function kindSummary(steps: readonly ActivityStep[]): string {
  const counts = new Map<string, number>();
  let other = 0;
  for (const s of steps) {
    if (STEP_KINDS[s.kind]?.one) counts.set(s.kind, (counts.get(s.kind) ?? 0) + 1);
    else other += 1;
  }
  const parts: string[] = [];
  for (const [kind, info] of Object.entries(STEP_KINDS)) {
    const n = counts.get(kind);
    if (n) parts.push(n === 1 ? info.one! : info.many!.replace('{n}', String(n)));
  }
  if (other) parts.push(other === 1 ? '1 step' : `${other} steps`);
  return parts.join(' · ');
}

function standsAlone(s: ActivityStep): boolean {
  return s.status === 'running' || !s.group || s.background === true || s.kind === 'inspect';
}

export function feedRows(steps: readonly ActivityStep[], groups: GroupSummaries = {}): FeedRow[] {
  const rows: FeedRow[] = [];
  for (const s of steps) {
    const id = `${s.run?.kind}:${s.run?.id}:${s.key}`;
    if (s.kind === 'note') {
      const text = stepTitle(s);
      if (text) rows.push({ type: 'note', key: id, text });
      continue;
    }
    if (standsAlone(s)) {
      rows.push({ type: 'step', key: id, step: s, live: s.status === 'running' });
      continue;
    }
    const last = rows[rows.length - 1];
    if (last?.type === 'group' && last.groupKey === s.group) last.steps.push(s);
    else rows.push({ type: 'group', key: s.group!, groupKey: s.group!, steps: [s], summary: '' });
  }
  // A key that opens several rows is numbered across the run so each row stays distinct.
  const uses = new Map<string, number>();
  for (const r of rows) if (r.type === 'group') uses.set(r.groupKey, (uses.get(r.groupKey) ?? 0) + 1);
  let n = 0;
  for (const r of rows) {
    if (r.type !== 'group') continue;
    const repeated = (uses.get(r.groupKey) ?? 0) > 1;
    if (repeated) r.key = `${r.groupKey}#${++n}`;
    const served = Object.prototype.hasOwnProperty.call(groups, r.groupKey) ? groups[r.groupKey] : undefined;
    const usable = !repeated && served && served.count === r.steps.length && typeof served.summary === 'string' && served.summary.trim() !== '';
    r.summary = usable ? served.summary : kindSummary(r.steps);
  }
  return rows;
}
