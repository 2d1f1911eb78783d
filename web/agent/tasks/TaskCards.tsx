// A task that failed (with Try again) and the live progress of the tasks a reply started.

import { CircleCheck, CircleX, Clock, LoaderCircle, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import type { Card } from '../../core/helpers';
import { AgentRunSteps } from '../activity/RunViews';
import { useNow } from '../activity/useNow';
import { FileCard } from '../files/FileCard';
import { AGENT_TEXT as T } from '../texts';
import { isActiveRow, taskProgressPoller, type ProgressRow, type TaskProgressPoller } from './progressPoller';
import { elapsedText, progressMode, progressSummary, rowSeconds } from './rules';
import { useShownFileSets } from './shownFileSets';
import '../files/files.css';
import './tasks.css';

export const TASKS_CHANGED = 'korvi:tasks-changed';
const RELOAD_MS = 2000;
const MAX_SET_RELOADS = 30;

export function TaskFailedCard({ card }: { card: Card }) {
  const [phase, setPhase] = useState<'idle' | 'busy' | 'done'>('idle');
  const [problem, setProblem] = useState('');
  const retry = async () => {
    setPhase('busy');
    setProblem('');
    try {
      await api.retryTask(String(card.task_id));
      setPhase('done');
      window.dispatchEvent(new Event(TASKS_CHANGED));
    } catch (err) {
      setPhase('idle');
      setProblem(errorText(err, T.retryFailed));
    }
  };
  return (
    <div className="task-failed-card" role="alert">
      <TriangleAlert size={16} aria-hidden="true" />
      <div>
        <strong>{String(card.title ?? '')}</strong>
        <p>{String(card.reason ?? '')}</p>
        {card.can_retry === true && (
          <button type="button" className="kc-dark" disabled={phase !== 'idle'} onClick={() => void retry()}>
            {phase === 'busy' ? T.starting : phase === 'done' ? T.startedAgain : T.tryAgain}
          </button>
        )}
      </div>
      {problem && <p className="file-status bad">{problem}</p>}
    </div>
  );
}

const STATE_ICONS = { working: LoaderCircle, waiting: Clock, done: CircleCheck, failed: TriangleAlert, cancelled: CircleX };

function ProgressRowView({ row, now, poller }: { row: ProgressRow; now: number; poller: TaskProgressPoller }) {
  const [line, setLine] = useState<{ text: string; bad: boolean } | null>(null);
  const Icon = STATE_ICONS[row.state as keyof typeof STATE_ICONS] ?? Clock;
  const words = row.state === 'failed' && row.error ? row.error : (row.state === 'working' || row.state === 'cancelled') && row.note ? row.note : (T.rowStates[row.state] ?? row.state);
  const cancel = () =>
    api.cancelTask(row.id).then(
      () => poller.poke(),
      (err: unknown) => setLine({ text: errorText(err, T.cancelFailed), bad: true }),
    );
  const retry = () =>
    api.retryTask(row.id).then(
      () => {
        setLine({ text: T.startedAgainRow, bad: false });
        window.dispatchEvent(new Event(TASKS_CHANGED));
      },
      (err: unknown) => setLine({ text: errorText(err, T.retryFailed), bad: true }),
    );
  return (
    <li className="progress-row" data-state={row.state}>
      <Icon size={14} aria-hidden="true" className={row.state === 'working' ? 'spin' : undefined} />
      <span className="progress-title">{row.title}</span>
      <span className="progress-status">{words}</span>
      <span className="progress-time">{elapsedText(rowSeconds(row, now))}</span>
      {row.can_cancel === true && (
        <button type="button" className="kc-dark" onClick={() => void cancel()}>
          {T.cancel}
        </button>
      )}
      {row.can_retry === true && (
        <button type="button" className="kc-dark" onClick={() => void retry()}>
          {T.tryAgain}
        </button>
      )}
      {line && <span className={line.bad ? 'file-status bad' : 'file-status'}>{line.text}</span>}
      {row.kind === 'agent_run' && <AgentRunSteps taskId={row.id} working={isActiveRow(row)} startedAt={row.created_at ?? null} />}
    </li>
  );
}

/** The card's rows from the page-wide poller, in the order of its task ids. */
function useProgressRows(ids: readonly string[], poller: TaskProgressPoller): ProgressRow[] {
  const key = ids.join(',');
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const off = poller.subscribe(key ? key.split(',') : [], () => setVersion((v) => v + 1));
    const poke = () => poller.poke();
    window.addEventListener(TASKS_CHANGED, poke);
    return () => {
      off();
      window.removeEventListener(TASKS_CHANGED, poke);
    };
  }, [key, poller]);
  void version;
  const rows = poller.rows();
  return ids.map((id) => rows.get(id)).filter((r): r is ProgressRow => r !== undefined);
}

export function TaskProgressCard({ card, onReloadMessages, poller = taskProgressPoller }: { card: Card; onReloadMessages?: () => void; poller?: TaskProgressPoller }) {
  const ids = Array.isArray(card.task_ids) ? card.task_ids.map(String) : [];
  const setId = typeof card.set_id === 'string' && card.set_id ? card.set_id : null;
  const rows = useProgressRows(ids, poller);
  const shown = useShownFileSets();
  const active = rows.some(isActiveRow);
  const now = useNow(active);
  const waitingForSet = setId !== null && !active && rows.some((r) => r.state === 'done') && !shown.has(setId);
  // The batch ended: the backend adds its file-set card to the chat, so reload until it is here.
  const reloadRef = useRef(onReloadMessages);
  useEffect(() => {
    reloadRef.current = onReloadMessages;
  });
  useEffect(() => {
    if (!waitingForSet) return;
    // Bounded: a set card that never comes (its chat changed meanwhile) must not reload forever.
    let left = MAX_SET_RELOADS;
    const reload = () => {
      if (left-- > 0) reloadRef.current?.();
      else clearInterval(t);
    };
    const t = setInterval(reload, RELOAD_MS);
    reload();
    return () => clearInterval(t);
  }, [waitingForSet]);

  const mode = progressMode(rows, setId, shown);
  if (mode === 'nothing' || !rows.length) return null;
  const summary = <p className="agent-sr" aria-live="polite">{progressSummary(rows)}</p>;
  if (mode === 'files')
    return (
      <div className="task-progress-card files">
        {summary}
        {rows.map((r) => r.file && <FileCard key={r.id} card={r.file} />)}
      </div>
    );
  const allRuns = rows.every((r) => r.kind === 'agent_run');
  return (
    <div className="task-progress-card" data-testid="task-progress-card">
      {summary}
      <ul role="group" aria-label={allRuns ? T.workInProgress : T.filesBeingMade}>
        {rows.map((r) =>
          r.state === 'done' && r.file && !setId ? (
            <li key={r.id}>
              <FileCard card={r.file} />
            </li>
          ) : <ProgressRowView key={r.id} row={r} now={now} poller={poller} />,
        )}
      </ul>
    </div>
  );
}
