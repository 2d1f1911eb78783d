// The workspace panel's details of one task: what it was asked, its steps, files, screenshots,
// log and review, with Open its chat, Get a second opinion and Delete task.

import { Clock, FileText, Image, TriangleAlert, X } from 'lucide-react';
import { type ReactNode, useEffect, useState } from 'react';
import { taskShot } from '../../core/api';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { openInViewer } from '../files/rules';
import { AGENT_TEXT as T } from '../texts';
import './tasks.css';

export interface TaskDetail {
  id: string;
  title?: string;
  task_kind?: string;
  kind_label?: string;
  status?: string;
  status_label?: string;
  created_at?: string | null;
  completed_at?: string | null;
  cost_used_usd?: number;
  timing?: string;
  error?: string;
  result?: string;
  instruction?: string;
  steps?: { id: string; title?: string; status_label?: string }[];
  files?: { id: string; name?: string; content_type?: string }[];
  shots?: string[];
  events?: { id: string | number; created_at?: string; message?: string }[];
  review?: unknown;
  conversation_id?: string | null;
  conversation_available?: boolean;
  deletable?: boolean;
}

export const MAX_SHOTS = 25;

/** "03-open_settings.png" → "Step 3 · open settings". */
export function shotCaption(name: string): string {
  return name
    .replace(/\.png$/i, '')
    .replace(/^(\d+)-/, (_m, n: string) => `Step ${Number(n)} · `)
    .replace(/_/g, ' ');
}

const shortTime = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
const clockTime = new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit' });

function when(v: unknown, format = shortTime): string {
  const t = typeof v === 'string' ? Date.parse(v) : NaN;
  return Number.isFinite(t) ? format.format(t) : '–';
}

function Shot({ taskId, name }: { taskId: string; name: string }) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let made: string | null = null;
    taskShot(taskId, name).then(
      (u) => {
        made = u;
        if (live) setUrl(u);
        else URL.revokeObjectURL(u);
      },
      () => {},
    );
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [taskId, name]);
  return (
    <figure className="task-shot">
      {url ? <img src={url} alt={`Step ${name}`} /> : <span>{T.loading}</span>}
      <figcaption>{shotCaption(name)}</figcaption>
    </figure>
  );
}

export interface TaskDetailsCardProps {
  taskId: string;
  onClose: () => void;
  onOpenChat?: (conversationId: string) => void;
  onDelete?: (task: TaskDetail, force: boolean) => Promise<{ failed?: { reason?: string }[] } | void>;
  onSecondOpinion?: (taskId: string) => void;
  /** Model names in log lines, shown as the message row shows them. */
  soften?: (text: string) => string;
  /** The review chip of the task's review. */
  review?: (review: unknown) => ReactNode;
}

export function TaskDetailsCard({ taskId, onClose, onOpenChat, onDelete, onSecondOpinion, soften = (t) => t, review }: TaskDetailsCardProps) {
  const confirm = useConfirm();
  const [state, setState] = useState<{ id: string; task?: TaskDetail; failed?: boolean } | null>(null);
  const [problem, setProblem] = useState('');
  useEffect(() => {
    let live = true;
    api.taskDetail<TaskDetail | null>(taskId).then(
      (task) => live && setState({ id: taskId, task: task ?? undefined, failed: !task }),
      () => live && setState({ id: taskId, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [taskId]);
  const task = state?.id === taskId ? state.task : undefined;
  const title = task?.title || T.task;

  const remove = async () => {
    if (!task || !onDelete) return;
    if (!(await confirm({ title: T.deleteTitle, body: T.deleteBody(title), confirmLabel: T.delete, danger: true }))) return;
    setProblem('');
    const first = await onDelete(task, false);
    const reason = first?.failed?.[0]?.reason ?? '';
    if (!reason) return onClose();
    if (!/^running/i.test(reason)) return setProblem(reason);
    if (!(await confirm({ title: T.runningTitle, body: T.runningBody(title), confirmLabel: T.stopAndDelete, danger: true }))) return;
    const second = await onDelete(task, true);
    const again = second?.failed?.[0]?.reason;
    if (again) setProblem(again);
    else onClose();
  };

  const shots = (task?.shots ?? []).slice(0, MAX_SHOTS);
  const events = task?.events ?? [];
  return (
    <section className="task-details workspace-card" aria-label={T.taskDetails} data-testid="task-details">
      <header className="task-details-head">
        <h3>{title}</h3>
        <button type="button" className="icon-btn" aria-label={T.closeDetails} onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      {!state || state.id !== taskId ? (
        <p>{T.loading}</p>
      ) : !task ? (
        <p>{T.taskGone}</p>
      ) : (
        <>
          <dl className="task-facts">
            <dt>Kind</dt>
            <dd>{task.kind_label}</dd>
            <dt>Status</dt>
            <dd data-status={task.status}>{task.status_label}</dd>
            <dt>Started</dt>
            <dd>{when(task.created_at)}</dd>
            <dt>Ended</dt>
            <dd>{when(task.completed_at)}</dd>
            {typeof task.cost_used_usd === 'number' && task.cost_used_usd > 0 && (
              <>
                <dt>Cost</dt>
                <dd>${task.cost_used_usd.toFixed(2)}</dd>
              </>
            )}
          </dl>
          {task.timing && (
            <p className="task-timing">
              <Clock size={13} aria-hidden="true" /> {task.timing}
            </p>
          )}
          {task.error && (
            <p className="task-error">
              <TriangleAlert size={13} aria-hidden="true" /> {task.error}
            </p>
          )}
          {task.result && <p className="task-result">{task.result}</p>}
          {task.instruction && (
            <details>
              <summary>{T.asked}</summary>
              <p>{task.instruction}</p>
            </details>
          )}
          {!!task.steps?.length && (
            <section aria-label={T.steps}>
              <h4>{T.steps}</h4>
              <ul>
                {task.steps.map((s) => (
                  <li key={s.id}>
                    {s.title} <span className="task-step-status">{s.status_label}</span>
                  </li>
                ))}
              </ul>
            </section>
          )}
          {!!task.files?.length && (
            <section aria-label={T.files}>
              <h4>{T.files}</h4>
              {task.files.map((f) => (
                <button key={f.id} type="button" className="kc-plain file-chip" onClick={() => openInViewer({ kind: 'artifact', id: f.id, name: f.name ?? '' })}>
                  {(f.content_type ?? '').startsWith('image/') ? <Image size={13} aria-hidden="true" /> : <FileText size={13} aria-hidden="true" />}
                  {f.name}
                </button>
              ))}
            </section>
          )}
          {shots.length > 0 && (
            <section aria-label={T.saw(task.shots!.length)}>
              <h4>{T.saw(task.shots!.length)}</h4>
              {shots.map((name) => (
                <Shot key={name} taskId={task.id} name={name} />
              ))}
            </section>
          )}
          {events.length > 0 && (
            <details className="task-log">
              <summary>{T.log(events.length)}</summary>
              <ul>
                {events.map((e) => (
                  <li key={e.id}>
                    <time>{when(e.created_at, clockTime)}</time> {soften(e.message ?? '')}
                  </li>
                ))}
              </ul>
            </details>
          )}
          {task.review !== undefined && task.review !== null && review?.(task.review)}
          <div className="task-actions">
            {task.conversation_available && task.conversation_id ? (
              <button type="button" className="kc-dark" onClick={() => onOpenChat?.(task.conversation_id!)}>
                {T.openChat}
              </button>
            ) : (
              <span>{T.chatGone}</span>
            )}
            {task.status === 'completed' && (task.task_kind === 'document' || task.task_kind === 'code_execution') && onSecondOpinion && (
              <button type="button" className="kc-dark" onClick={() => onSecondOpinion(task.id)}>
                {T.secondOpinion}
              </button>
            )}
            {task.deletable && onDelete && (
              <button type="button" className="kc-dark danger" onClick={() => void remove()}>
                {T.deleteTask}
              </button>
            )}
          </div>
          {problem && <p className="file-status bad">{problem}</p>}
        </>
      )}
    </section>
  );
}
