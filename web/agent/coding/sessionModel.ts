// What a coding session's card shows, made in one pure function from the task's status, what the
// run has done so far and how it ended.

import { isActiveTask } from '../tasks/rules';
import type { RunEnd } from './runState';

export type Phase = 'proposed' | 'queued' | 'waiting_approval' | 'building' | 'terminal';
export type Outcome = 'interrupted' | 'stopped' | 'capped' | 'failed' | 'done';
export type CapReason = 'budget_cap' | 'wall_limit' | 'no_progress';
export type SessionAction = 'stop' | 'preview' | 'code' | 'download' | 'push_github' | 'publish' | 'publish_netlify' | 'continue';

export interface SessionInput {
  taskId: string;
  title: string;
  status: string;
  filesWritten: number;
  previewSeen: boolean;
  end: RunEnd | null;
  stopPressed: boolean;
  netlifyConnected: boolean;
}

export interface SessionCardModel {
  phase: Phase;
  outcome: Outcome | null;
  capReason: CapReason | null;
  stopping: boolean;
  artifact: { id: string } | null;
  zipId: string;
  projectId: string;
  preview: 'none' | 'ready' | 'expired';
  actions: SessionAction[];
  badge: string;
  line: string;
  notes: string[];
  busy: boolean;
}

const CAPS: Record<string, CapReason> = { budget: 'budget_cap', time: 'wall_limit', turns: 'no_progress', stuck: 'no_progress' };
const CAP_TEXT: Record<CapReason, string> = {
  budget_cap: 'It reached its budget.',
  wall_limit: 'It reached its time limit.',
  no_progress: 'It stopped making progress.',
};
const BADGE: Record<Exclude<Outcome, 'interrupted'>, string> = {
  done: 'Finished',
  stopped: 'Stopped',
  capped: 'Stopped early',
  failed: 'Hit a problem',
};

/** A run still going: an active task status, or waiting for an OK or paused, with no end seen. */
export function isRunGoing(status: string, end: RunEnd | null): boolean {
  return end === null && (isActiveTask(status) || status === 'awaiting_approval' || status === 'paused');
}

function outcomeOf(status: string, end: RunEnd | null): { outcome: Outcome; cap: CapReason | null } {
  if (status === 'interrupted') return { outcome: 'interrupted', cap: null };
  const reason = end?.stop_reason ?? '';
  if (reason === 'stopped' || (!end && status === 'cancelled')) return { outcome: 'stopped', cap: null };
  if (reason in CAPS) return { outcome: 'capped', cap: CAPS[reason] };
  if (reason === 'error' || (!end && status === 'failed')) return { outcome: 'failed', cap: null };
  return { outcome: 'done', cap: null };
}

function previewAfterEnd(end: RunEnd, now: number): 'none' | 'ready' | 'expired' {
  if (!end.preview_url) return 'none';
  if (!end.preview_until) return 'ready';
  const until = Date.parse(end.preview_until);
  return Number.isNaN(until) || until > now ? 'ready' : 'expired';
}

export function sessionCardModel(input: SessionInput, now: number): SessionCardModel {
  const { status, end } = input;
  const going = isRunGoing(status, end);
  const phase: Phase = !going
    ? 'terminal'
    : status === 'queued'
      ? 'queued'
      : status === 'awaiting_approval'
        ? 'waiting_approval'
        : 'building';
  const zipId = end?.zip_artifact_id ?? '';
  const projectId = end?.project_id ?? '';
  const base = { zipId, projectId, stopping: going && input.stopPressed, busy: going };

  if (going) {
    const preview = input.previewSeen ? 'ready' : 'none';
    const actions: SessionAction[] = [];
    if (!input.stopPressed) actions.push('stop');
    if (preview === 'ready') actions.push('preview');
    if (input.filesWritten > 0) actions.push('code');
    const [badge, line] = input.stopPressed
      ? ['Stopping…', 'Stopping…']
      : phase === 'waiting_approval'
        ? ['Waiting for your OK', 'Waiting for your OK.']
        : ['Building', 'Building'];
    return { ...base, phase, outcome: null, capReason: null, artifact: null, preview, actions, badge, line, notes: [] };
  }

  const { outcome, cap } = outcomeOf(status, end);
  const artifact = end && !end.private && (zipId || projectId) ? { id: zipId || projectId } : null;
  const preview = end ? previewAfterEnd(end, now) : 'none';
  const actions: SessionAction[] = [];
  if (preview === 'ready') actions.push('preview');
  if (artifact) actions.push('code');
  if (artifact && zipId) actions.push('download');
  if (artifact && projectId) actions.push('push_github', 'publish');
  if (artifact && projectId && input.netlifyConnected) actions.push('publish_netlify');
  if (artifact && projectId) actions.push('continue');

  const capText = cap ? `Stopped early. ${CAP_TEXT[cap]}` : '';
  let badge: string;
  let line: string;
  if (outcome === 'interrupted') {
    badge = 'Interrupted';
    line = 'Korvi restarted while this was building.';
  } else if (!artifact && input.filesWritten === 0) {
    badge = 'Nothing built';
    line = 'Nothing was built yet.';
  } else if (!artifact) {
    badge = BADGE[outcome];
    const text = { done: 'Finished.', stopped: 'Stopped.', capped: capText, failed: 'Hit a problem.' }[outcome];
    line = `${text} The files Korvi wrote were not kept.`;
  } else {
    badge = BADGE[outcome];
    line = {
      stopped: 'Stopped. Your files are saved.',
      capped: `${capText} Your files are saved.`,
      failed: 'Hit a problem. The files saved before it are kept.',
      done: 'Finished. Your files are saved.',
    }[outcome];
  }
  const notes: string[] = [];
  if (artifact && preview === 'expired') notes.push('The preview link expired.');
  if (artifact && (outcome === 'done' || outcome === 'capped')) notes.push("The visual check didn't run.");
  if (!artifact) notes.push('Ask Korvi in the chat to try again.');
  if (end?.private) notes.push('Private chat: the sandbox and its files are already erased.');
  return { ...base, phase, outcome, capReason: cap, artifact, preview, actions, badge, line, notes };
}
