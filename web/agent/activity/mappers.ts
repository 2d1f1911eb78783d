// Steps made from other records: a coding run's task events, research progress items and the
// sub-tasks of an agent run; and where each cloud run sits among the loaded messages.

import { explainCommand, stepTitle } from './plainSteps';
import { parseTime } from './timer';
import type { ActivityRun, ActivityStep, TaskEvent } from './types';

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export function codingEventsToSteps(taskId: string, events: readonly TaskEvent[]): ActivityStep[] {
  const run = { kind: 'coding', id: taskId };
  const steps: ActivityStep[] = [];
  let group = 1;
  let open: ActivityStep | null = null;
  for (const e of events) {
    const p = e.payload ?? {};
    const at = e.created_at ?? null;
    const base = { id: e.id, key: `m${e.id}`, run, started_at: at, ended_at: at, status: 'done', group: `g${group}` };
    switch (e.event_type) {
      case 'coding.note':
      case 'coding.warning': {
        const text = (str(p.text) || str(e.message)).trim();
        const prev = steps[steps.length - 1];
        if (text && text !== prev?.title) {
          steps.push({ ...base, kind: 'note', title: text.slice(0, 400) });
          group += 1;
        }
        break;
      }
      case 'coding.command': {
        const command = str(p.command) || str(e.message);
        open = { ...base, kind: 'command', title: explainCommand(command), detail: command.slice(0, 2000), status: 'running', ended_at: null };
        steps.push(open);
        break;
      }
      case 'coding.output':
        if (p.done === true && open) {
          const code = typeof p.exit_code === 'number' ? p.exit_code : 0;
          open.status = code === 0 ? 'done' : 'failed';
          open.ended_at = at;
          open = null;
        }
        break;
      case 'coding.file_edit': {
        const path = str(p.path);
        const name = (path.replace(/\/+$/, '').split('/').pop() || 'a file').slice(0, 60);
        steps.push({ ...base, kind: 'edit', title: `${p.created === true ? 'Create' : 'Edit'} ${name}`, detail: path });
        break;
      }
      case 'coding.preview':
        steps.push({ ...base, kind: 'publish', title: 'Start the preview' });
        break;
      case 'coding.done':
        if (open) {
          open.status = 'cancelled';
          open.ended_at = at;
          open = null;
        }
        break;
    }
  }
  return steps;
}

export interface ResearchItem {
  step?: unknown;
  source?: unknown;
  label?: unknown;
}

const RESEARCH_KINDS: Record<string, string> = { read: 'read', links: 'read', people: 'search', claims: 'search', report: 'edit' };

export function researchStepsToSteps(runId: string, items: readonly ResearchItem[], startedAt: string | null, running: boolean): ActivityStep[] {
  const steps: ActivityStep[] = [];
  const byKey = new Map<string, ActivityStep>();
  for (const item of items) {
    const name = str(item.step);
    if (name === 'finish') continue;
    const key = `${name}:${str(item.source)}`;
    const kind = RESEARCH_KINDS[name] ?? 'think';
    const title = stepTitle({ kind, title: str(item.label).replace(/(?:\.|…)+$/, '') });
    const known = byKey.get(key);
    if (known) {
      known.title = title;
      continue;
    }
    const s: ActivityStep = { id: steps.length + 1, key, run: { kind: 'research', id: runId }, kind, title, status: 'done', group: null, started_at: startedAt, ended_at: startedAt };
    byKey.set(key, s);
    steps.push(s);
  }
  const last = steps[steps.length - 1];
  if (running && last) {
    last.status = 'running';
    last.ended_at = null;
  }
  return steps;
}

const AGENT_STATUS: Record<string, string> = {
  executing: 'running',
  awaiting_approval: 'running',
  paused: 'running',
  completed: 'done',
  failed: 'failed',
  cancelled: 'cancelled',
  interrupted: 'cancelled',
};
const AGENT_KINDS: Record<string, string> = {
  document: 'edit',
  report: 'edit',
  coding_session: 'edit',
  computer_control: 'edit',
  code_execution: 'command',
  image: 'generate_image',
  video: 'generate_video',
  analyst_scan: 'search',
};

export interface SubTask {
  id?: unknown;
  task_kind?: unknown;
  status?: unknown;
  title?: unknown;
}

export function agentStepsToSteps(taskId: string, subTasks: readonly SubTask[], startedAt: string | null): ActivityStep[] {
  const steps: ActivityStep[] = [];
  subTasks.forEach((t, i) => {
    const status = AGENT_STATUS[str(t.status)];
    if (!status) return;
    steps.push({
      id: i + 1,
      key: String(t.id ?? i),
      run: { kind: 'agent', id: taskId },
      kind: AGENT_KINDS[str(t.task_kind)] ?? 'think',
      title: str(t.title),
      status,
      group: 'g1',
      started_at: startedAt,
      ended_at: status === 'running' ? null : startedAt,
    });
  });
  return steps;
}

/** Once a run no longer works, steps it left running read as stopped. */
export function settleSteps(steps: readonly ActivityStep[], working: boolean): ActivityStep[] {
  return working ? [...steps] : steps.map((s) => (s.status === 'running' ? { ...s, status: 'cancelled' } : s));
}

export interface PlacedMessage {
  id: string;
  role?: string;
  created_at?: unknown;
  cards?: readonly Record<string, unknown>[] | null;
}

const CARD_IDS = ['task_id', 'session_id', 'film_id', 'id', 'plan_id'];

function createdMs(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v < 1e12 ? v * 1000 : v;
  return parseTime(v);
}

/** Which loaded message each run sits under. */
export function placeRunsByMessage(runs: readonly ActivityRun[], messages: readonly PlacedMessage[]): Map<string, ActivityRun[]> {
  const placed = new Map<string, ActivityRun[]>();
  if (!messages.length) return placed;
  const loaded = new Set(messages.map((m) => m.id));
  for (const run of runs) {
    let at: string | undefined;
    if (run.reply_message_id && loaded.has(run.reply_message_id)) at = run.reply_message_id;
    else if (run.started_by_message_id && loaded.has(run.started_by_message_id)) at = run.started_by_message_id;
    else at = messages.find((m) => (m.cards ?? []).some((c) => CARD_IDS.some((f) => c[f] !== undefined && c[f] !== null && String(c[f]) === run.id)))?.id;
    if (at === undefined) {
      const start = parseTime(run.started_at);
      if (start !== null) at = messages.find((m) => m.role === 'assistant' && (createdMs(m.created_at) ?? -Infinity) >= start - 1500)?.id;
    }
    at ??= messages[messages.length - 1].id;
    const list = placed.get(at) ?? [];
    list.push(run);
    placed.set(at, list);
  }
  return placed;
}
