// Task rules the main screen and the sidebar use, and the words of the progress card and line.

import type { ProgressRow } from './progressPoller';
import { isActiveRow } from './progressPoller';

const ACTIVE = new Set(['queued', 'planning', 'delegated', 'sandboxing', 'executing']);

export const isActiveTask = (status: unknown): boolean => typeof status === 'string' && ACTIVE.has(status);

export interface TaskLike {
  id?: unknown;
  conversation_id?: unknown;
  parent_task_id?: unknown;
  task_kind?: unknown;
  status?: unknown;
  title?: unknown;
  created_at?: unknown;
  updated_at?: unknown;
}

function ms(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v < 1e12 ? v * 1000 : v;
  if (typeof v === 'string' && v) {
    const t = Date.parse(v);
    return Number.isFinite(t) ? t : null;
  }
  return null;
}

/** "{s} s" under a minute, else "{m} min {s} s". */
export function elapsedText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return s < 60 ? `${s} s` : `${Math.floor(s / 60)} min ${s % 60} s`;
}

export function rowSeconds(row: ProgressRow, now: number): number {
  if (isActiveRow(row)) {
    const start = ms(row.created_at);
    return start === null ? 0 : (now - start) / 1000;
  }
  return typeof row.elapsed_s === 'number' ? row.elapsed_s : 0;
}

export type CardMode = 'rows' | 'files' | 'nothing';

export function progressMode(rows: readonly ProgressRow[], setId: string | null, shownSets: ReadonlySet<string>): CardMode {
  if (rows.some(isActiveRow)) return 'rows';
  const someDone = rows.some((r) => r.state === 'done');
  if (setId && someDone) return shownSets.has(setId) ? 'nothing' : 'files';
  if (rows.length && rows.every((r) => r.state === 'done')) return 'files';
  return 'rows';
}

/** The polite live region's words for a progress card. */
export function progressSummary(rows: readonly ProgressRow[]): string {
  if (!rows.length) return '';
  const active = rows.some(isActiveRow);
  if (rows.every((r) => r.kind === 'agent_run')) {
    if (active) return 'Working on your goal';
    if (rows.some((r) => r.state === 'failed')) return 'The run stopped with a problem';
    if (rows.some((r) => r.state === 'cancelled')) return 'The run was stopped';
    return 'The run is done';
  }
  const n = rows.length;
  const s = rows.filter((r) => r.state === 'done').length;
  const a = rows.filter((r) => r.state === 'failed').length;
  const o = rows.filter((r) => r.state === 'cancelled').length;
  const tails = `${a ? `, ${a} failed` : ''}${o ? `, ${o} cancelled` : ''}`;
  if (active) return `Making ${n} ${n === 1 ? 'file' : 'files'}, ${s} done${tails}`;
  if (s === n) return n === 1 ? 'The file is done' : `All ${n} files are done`;
  return `${s} of ${n} ${n === 1 ? 'file' : 'files'} done${tails}`;
}

const VERBS: Record<string, string> = {
  document: 'Writing',
  image: 'Making',
  code_execution: 'Running',
  analyst_scan: 'Scanning for',
  coding_session: 'Building',
  agent_run: 'Working on',
};

export function progressVerb(status: unknown, kind: unknown): string {
  if (status === 'queued') return 'Getting ready to make';
  if (status === 'awaiting_approval') return 'Waiting for your OK on';
  return (typeof kind === 'string' && VERBS[kind]) || 'Working on';
}

/** `Writing “The brief” · 1 min 5 s`. */
export function progressLineText(task: TaskLike, now: number): string {
  const start = ms(task.created_at);
  const elapsed = start === null ? 0 : (now - start) / 1000;
  return `${progressVerb(task.status, task.task_kind)} “${typeof task.title === 'string' ? task.title : ''}” ${elapsedText(elapsed)}`;
}

const LINE_KINDS = new Set(['document', 'code_execution', 'image']);

/** The open chat's running file tasks that no progress card already lists. */
export function progressLineTasks<T extends TaskLike>(tasks: readonly T[], openId: unknown, carded: ReadonlySet<string>): T[] {
  return tasks.filter(
    (t) => t.conversation_id === openId && !t.parent_task_id && isActiveTask(t.status) && LINE_KINDS.has(String(t.task_kind)) && !carded.has(String(t.id)),
  );
}

/**
 * The chat's agent run that Stop ends and that locks the mode: the run itself, never one of the file
 * tasks it started, which would stop that one part and leave the run going.
 */
export function runningRunOf<T extends TaskLike>(tasks: readonly T[], conversationId: unknown): T | undefined {
  return tasks.find((t) => t.conversation_id === conversationId && !t.parent_task_id && (t.status === 'queued' || t.status === 'executing'));
}
