// Words for tasks and projects that several screens share: status labels, the delete and
// stop-and-delete questions, the sentence after a delete, and where a chat can be moved.

import type { ConfirmRequest } from '../core/confirm';

interface StatusText {
  label: string;
  detail: string;
}

const RUNNING: StatusText = { label: 'Running', detail: 'Korvi is working on this now.' };

export const taskStatusTexts: Readonly<Record<string, StatusText>> = {
  queued: { label: 'Waiting to start', detail: 'Korvi will start this shortly.' },
  planning: RUNNING,
  delegated: RUNNING,
  sandboxing: RUNNING,
  executing: RUNNING,
  awaiting_approval: { label: 'Needs your OK', detail: 'Waiting for you to approve a step.' },
  completed: { label: 'Done', detail: 'Finished.' },
  failed: { label: 'Failed', detail: 'Something went wrong. Click to see what happened.' },
  cancelled: { label: 'Stopped', detail: 'It was stopped before it finished.' },
  interrupted: { label: 'Stopped', detail: 'The app was closed while it ran.' },
};

const known = (status: string): StatusText | undefined =>
  Object.prototype.hasOwnProperty.call(taskStatusTexts, status) ? taskStatusTexts[status] : undefined;

export function taskStatusLabel(status: string): string {
  return known(status)?.label ?? status.replace(/_/g, ' ');
}

export function taskStatusLine(status: string): string {
  const t = known(status);
  return t ? `${t.label}: ${t.detail}` : taskStatusLabel(status);
}

const RUNNING_STATUSES = new Set(['queued', 'planning', 'delegated', 'sandboxing', 'executing']);

export function isTaskRunning(status: unknown): boolean {
  return typeof status === 'string' && RUNNING_STATUSES.has(status);
}

export function deleteTasksConfirm(titles: readonly string[]): ConfirmRequest {
  const n = titles.length;
  if (n === 1)
    return {
      title: 'Delete this task?',
      body: `“${titles[0]}”, its steps and its files will be deleted. Chats stay. This can't be undone.`,
      confirmLabel: 'Delete',
      danger: true,
    };
  return {
    title: `Delete ${n} tasks?`,
    body: `These ${n} tasks, their steps and their files will be deleted. Chats stay. Running tasks are skipped. This can't be undone.`,
    confirmLabel: `Delete ${n} tasks`,
    danger: true,
  };
}

const quoted = (t: string) => `“${t}”`;

export function stopAndDeleteConfirm(titles: readonly string[]): ConfirmRequest {
  const n = titles.length;
  if (n === 1)
    return {
      title: 'This task is still running',
      body: `${quoted(titles[0])} is running right now. Korvi can stop it and then delete it.`,
      confirmLabel: 'Stop and delete',
      danger: true,
    };
  const named = titles.slice(0, 3).map(quoted).join(', ') + (n > 3 ? ' and others' : '');
  return {
    title: `${n} tasks are still running`,
    body: `${named} are running right now. Korvi can stop them and then delete them.`,
    confirmLabel: 'Stop and delete',
    danger: true,
  };
}

export interface DeleteResult {
  deleted: number;
  failed: readonly { title: string; reason: string }[];
}

export function deleteResultText(r: DeleteResult): { tone: 'ok' | 'error'; text: string } {
  const deleted = r.deleted > 0 ? `Deleted ${r.deleted} ${r.deleted === 1 ? 'task' : 'tasks'}.` : '';
  if (r.failed.length === 0) return { tone: 'ok', text: deleted || 'Nothing to delete.' };
  const named = r.failed.slice(0, 3).map((f) => `${quoted(f.title)} (${f.reason})`).join(', ');
  const more = r.failed.length > 3 ? ` and ${r.failed.length - 3} more` : '';
  return {
    tone: 'error',
    text: `${deleted ? `${deleted} ` : ''}Couldn't delete ${r.failed.length}: ${named}${more}.`,
  };
}

export interface ProjectLike {
  id: string;
  name?: string;
  is_general?: boolean;
}

export function projectLabel(p: ProjectLike | null | undefined): string {
  if (!p) return '';
  return p.is_general ? 'Everyday chats' : (p.name ?? '');
}

export function moveTargets(projects: readonly ProjectLike[], currentId: string | null | undefined): { id: string; label: string }[] {
  const others = projects.filter((p) => p.id !== currentId);
  const general = others.filter((p) => p.is_general).map((p) => ({ id: p.id, label: 'Chats (no project)' }));
  const named = others
    .filter((p) => !p.is_general)
    .map((p) => ({ id: p.id, label: p.name ?? '' }))
    .sort((a, b) => a.label.localeCompare(b.label));
  return [...general, ...named];
}
