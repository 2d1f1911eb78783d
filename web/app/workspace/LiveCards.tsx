// The live cards of the workspace panel: what Korvi sees while it controls the computer, and the
// output of the chat's running task or of a large file being opened.

import { Loader2, Square } from 'lucide-react';
import { api } from '../../core/apiTable';
import { ProgressTrack } from '../../core/ui';
import { progressVerb } from '../../agent/tasks/rules';
import { simplifyModelNames } from '../../conversation/chrome/modelNames';
import { Markdown } from '../../conversation/messages';
import type { BusyItem, BusyTask } from './busy';
import { usePoll } from './usePoll';

export const LIVE_CONTROL_MS = 1000;
export const LIVE_OUTPUT_MS = 1500;

interface LiveShot {
  image?: string | null;
  action?: string | null;
  display?: string | null;
  step?: number | null;
  max_steps?: number | null;
}

export interface LiveControlCardProps {
  task: BusyTask;
  onStop(): void;
  stopping: boolean;
}

export function LiveControlCard({ task, onStop, stopping }: LiveControlCardProps) {
  const shot = usePoll(task.id, () => api.taskLive<LiveShot>(task.id), LIVE_CONTROL_MS);
  const paused = task.status === 'awaiting_approval';
  return (
    <section className="ws-card live-control" aria-label="Live computer control" data-testid="live-control">
      <div className="ws-card-head">
        <strong>Live computer control</strong>
        <span className={paused ? 'pill' : 'pill live'}>{paused ? 'Paused' : 'Live'}</span>
      </div>
      <div className="live-screen">
        {shot?.image ? <img src={shot.image} alt="What Korvi sees on your screen right now" /> : <p className="muted">Waiting for the first screenshot…</p>}
      </div>
      <p className="live-action">{paused ? 'Paused, waiting for you' : shot?.action || 'Getting ready…'}</p>
      {shot?.display && <p className="muted">On: {shot.display}</p>}
      <p className="muted">{`Step ${shot?.step ?? 0} of ${shot?.max_steps ?? 25}`}</p>
      <button type="button" className="kc-dark" disabled={stopping} onClick={onStop}>
        <Square size={12} aria-hidden="true" /> {stopping ? 'Stopping…' : 'Stop'}
      </button>
    </section>
  );
}

interface TaskEventRecord {
  id?: unknown;
  message?: unknown;
  payload?: { preview?: unknown } | null;
  created_at?: unknown;
}

const KIND_PILLS: Partial<Record<BusyItem['kind'], string>> = { code: 'Code', document: 'Document', image: 'Image', scan: 'Analyst scan' };
const BAR_KINDS = new Set<BusyItem['kind']>(['scan', 'document', 'image', 'code']);

function clock(value: unknown): string {
  const ms = typeof value === 'number' ? (value < 1e12 ? value * 1000 : value) : Date.parse(String(value ?? ''));
  if (!Number.isFinite(ms)) return '';
  return new Date(ms).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

export interface LiveOutputCardProps {
  busy: BusyItem;
  tasks: readonly BusyTask[];
  files: readonly { id: string; name?: string; progress?: string | null }[];
}

function FileOutput({ busy, files }: Pick<LiveOutputCardProps, 'busy' | 'files'>) {
  const file = files.find((f) => f.id === busy.id);
  const progress = file?.progress || 'Getting ready…';
  return (
    <section className="ws-card live-output" aria-label={`Processing ${busy.label}`} data-testid="live-output">
      <div className="ws-card-head">
        <Loader2 size={14} className="spin" aria-hidden="true" />
        <strong>{busy.label}</strong>
      </div>
      <p className="muted">{progress}</p>
      <ProgressTrack text={file?.progress ?? ''} />
    </section>
  );
}

function TaskOutput({ busy, tasks }: Pick<LiveOutputCardProps, 'busy' | 'tasks'>) {
  const events = usePoll(busy.id, () => api.events<TaskEventRecord[]>(busy.id), LIVE_OUTPUT_MS);
  const list = Array.isArray(events) ? events : [];
  const task = tasks.find((t) => t.id === busy.id);
  const last = list[list.length - 1];
  const status =
    busy.kind === 'scan'
      ? (typeof last?.message === 'string' && last.message) || 'Starting…'
      : `${progressVerb(task?.status, task?.task_kind ?? task?.kind)} “${busy.label}”…`;
  const withPreview = [...list].reverse().find((e) => typeof e.payload?.preview === 'string' && e.payload.preview !== '');
  const preview = withPreview ? String(withPreview.payload?.preview) : null;
  const instruction = (task as { instruction?: unknown } | undefined)?.instruction;
  return (
    <section className="ws-card live-output" aria-label={busy.label} data-testid="live-output">
      <div className="ws-card-head">
        <strong>{busy.label}</strong>
        <span className="pill">{KIND_PILLS[busy.kind] ?? 'Agent'}</span>
      </div>
      <p className="live-status">{status}</p>
      {BAR_KINDS.has(busy.kind) && <ProgressTrack text="" />}
      {busy.kind === 'document' && <p className="muted">The finished file opens here, and in the chat with View and Download.</p>}
      {preview !== null ? (
        busy.kind === 'code' ? (
          <pre className="live-preview">{preview}</pre>
        ) : (
          <Markdown text={preview} className="markdown live-preview" />
        )
      ) : (
        typeof instruction === 'string' && instruction && <p className="muted live-preview">{instruction}</p>
      )}
      <ol className="live-log">
        {list.length === 0 ? (
          <li className="muted">&gt; starting…</li>
        ) : (
          list.slice(-40).map((e, i) => (
            <li key={String(e.id ?? i)}>
              <time>{clock(e.created_at)}</time> {simplifyModelNames(typeof e.message === 'string' ? e.message : '')}
            </li>
          ))
        )}
      </ol>
    </section>
  );
}

export function LiveOutputCard({ busy, tasks, files }: LiveOutputCardProps) {
  return busy.kind === 'file' ? <FileOutput busy={busy} files={files} /> : <TaskOutput busy={busy} tasks={tasks} />;
}
