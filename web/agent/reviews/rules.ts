// What a review says in a line: the chip's text and tone, the amounts of the estimate, the
// reviewers' verdicts and the re-check after a revision.

import { collapseDiff, diffLines } from '../coding/diff';

export type ReviewStatus = 'running' | 'paused_budget' | 'unavailable' | 'failed' | 'done';

export interface Review {
  id: string;
  status: ReviewStatus | string;
  reviewers: string[];
  issues_fixed: number;
  open_issues: number;
  notes: number;
  disagreement: boolean;
  summary_line: string;
  note: string;
}

const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export function readReview(v: unknown): Review | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  if (typeof r.id !== 'string' || typeof r.status !== 'string') return null;
  return {
    id: r.id,
    status: r.status,
    reviewers: Array.isArray(r.reviewers) ? r.reviewers.filter((n): n is string => typeof n === 'string' && n !== '') : [],
    issues_fixed: count(r.issues_fixed),
    open_issues: count(r.open_issues),
    notes: count(r.notes),
    disagreement: r.disagreement === true,
    summary_line: text(r.summary_line),
    note: text(r.note),
  };
}

/** "A", "A & B", "A, B & C". */
export function joinNames(names: readonly string[]): string {
  if (names.length < 2) return names.join('');
  return `${names.slice(0, -1).join(', ')} & ${names[names.length - 1]}`;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

/** White space collapsed; over 70 characters cut at 69 without a partial word or trailing punctuation. */
export function shortSummary(line: string): string {
  const flat = line.replace(/\s+/g, ' ').trim();
  if (flat.length <= 70) return flat;
  let cut = flat.slice(0, 69);
  if (/\S/.test(flat[69] ?? '') && cut.includes(' ')) cut = cut.slice(0, cut.lastIndexOf(' '));
  return `${cut.replace(/[\s.,;:!?\-–—]+$/, '')}…`;
}

export function chipText(r: Review): string {
  if (r.status === 'running') return r.reviewers.length ? `Reviewing with ${joinNames(r.reviewers)}…` : 'Reviewing…';
  if (r.status === 'paused_budget') return 'Review paused: monthly review budget used up';
  if (r.status === 'unavailable') return 'Not reviewed: no other AI provider is set up';
  if (r.status === 'failed') return "Review couldn't run";
  const parts = [r.reviewers.length ? `Reviewed by ${joinNames(r.reviewers)}` : 'Reviewed by the Review team'];
  const added: string[] = [];
  if (r.issues_fixed) added.push(plural(r.issues_fixed, 'issue fixed', 'issues fixed'));
  if (r.open_issues) added.push(plural(r.open_issues, 'open issue', 'open issues'));
  if (r.notes) added.push(plural(r.notes, 'note', 'notes'));
  if (r.disagreement) added.push('reviewers disagree');
  if (added.length) parts.push(...added);
  else parts.push(r.summary_line.trim() ? shortSummary(r.summary_line) : 'No issues found');
  return parts.join(' · ');
}

export type ChipTone = 'busy' | 'muted' | 'warn' | 'ok';

export function chipTone(r: Review): ChipTone {
  if (r.status === 'running') return 'busy';
  if (r.status !== 'done') return 'muted';
  return r.open_issues > 0 || r.disagreement ? 'warn' : 'ok';
}

export const canOpen = (r: Review) => r.status === 'done' || r.note !== '';

/** "< $0.01", "$0.004", "$1.20". */
export function reviewAmount(usd: number): string {
  if (usd < 0.01) return '< $0.01';
  return usd < 1 ? `$${usd.toFixed(3)}` : `$${usd.toFixed(2)}`;
}

export const verdictWord = (v: unknown) => (v === 'pass' ? 'No issues' : v === 'fail' ? 'Serious problems' : 'Needs changes');

export const SEVERITY_WORDS: Record<string, string> = { critical: 'Critical', major: 'Major', minor: 'Minor', note: 'Note' };

export function recheckLine(recheck: unknown): string {
  if (!recheck || typeof recheck !== 'object') return '';
  const r = recheck as { verdict?: unknown; findings?: unknown };
  const open = Array.isArray(r.findings) ? r.findings.length : 0;
  const what = r.verdict === 'pass' ? 'fixed' : open > 0 ? `${open} still open` : typeof r.verdict === 'string' && r.verdict ? verdictWord(r.verdict) : '—';
  return `Re-check after the revision: ${what}`;
}

/** The revision as printed lines: "+ " added, "− " removed, gap lines bare, two blanks for the rest. */
export function changedLines(before: string, after: string): string[] {
  return collapseDiff(diffLines(before, after)).map((l) =>
    l.kind === 'add' ? `+ ${l.text}` : l.kind === 'remove' ? `− ${l.text}` : l.kind === 'gap' ? '' : `  ${l.text}`,
  );
}

/** The workspace card's line about who is checking. */
export function reviewingLine(names: readonly string[]): string {
  if (!names.length) return "Checking Korvi's work (read-only).";
  return `${joinNames(names)} ${names.length === 1 ? 'is' : 'are'} checking Korvi's work (read-only).`;
}
