// The chat's coding cards: the proposal that starts a session, and the result that finishes one.

import { CheckCircle2, Code2, LoaderCircle, Play } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import type { TaskEvent } from '../activity/types';
import { pollDelay, pollIsOver } from '../poll';
import { TASKS_CHANGED } from '../tasks/TaskCards';
import { FinishActions } from './FinishActions';
import { applyEvents, EMPTY_RUN, endOf } from './runState';
import { webLink } from './siteName';
import { CODING_TEXT as T } from './texts';
import { useSessionModel } from './useSession';
import './coding.css';

type CardRecord = Record<string, unknown>;

/** A typed budget pulled into 0.5 to 20 dollars in steps of 0.5; an unreadable one is 0.5. */
export function budgetOf(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
  if (!Number.isFinite(n)) return 0.5;
  return Math.min(20, Math.max(0.5, Math.round(n * 2) / 2));
}

export function CodingProposalCard({ card, messageId, index, onStarted, onShow }: { card: CardRecord; messageId: string; index: number; onStarted?(): void; onShow?(taskId: string): void }) {
  const [taskId, setTaskId] = useState<string | null>(typeof card.task_id === 'string' && card.task_id ? card.task_id : null);
  const [budget, setBudget] = useState(() => String(budgetOf(card.budget_usd)));
  const [starting, setStarting] = useState(false);
  const [problem, setProblem] = useState('');
  const [line, setLine] = useState(T.started);
  const [done, setDone] = useState(false);
  const plan = Array.isArray(card.plan) ? card.plan.filter((s): s is string => typeof s === 'string') : [];

  // The session's events every 2 s until it is done; after a failure it waits longer each time,
  // and it stops once the session is gone or the user signed out.
  useEffect(() => {
    if (!taskId || done) return undefined;
    let live = true;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = async () => {
      try {
        const r = await api.events(taskId);
        if (!live) return;
        failures = 0;
        if (Array.isArray(r)) {
          const s = applyEvents(EMPTY_RUN, r as TaskEvent[]);
          setLine(s.done ? T.finished : (s.notes[s.notes.length - 1] ?? T.gettingReady));
          if (s.done) return setDone(true);
        }
      } catch (err) {
        if (pollIsOver(err)) return;
        failures += 1;
      }
      if (live) timer = setTimeout(() => void read(), pollDelay(2000, failures));
    };
    void read();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [taskId, done]);

  const start = async () => {
    setStarting(true);
    setProblem('');
    try {
      const reply = (await api.codingStart(messageId, index, budgetOf(budget))) as { task_id?: string };
      const id = String(reply?.task_id ?? '');
      setTaskId(id);
      window.dispatchEvent(new Event(TASKS_CHANGED));
      onStarted?.();
      onShow?.(id);
    } catch (err) {
      setProblem(errorText(err, T.startFailed));
    } finally {
      setStarting(false);
    }
  };

  return (
    <div className="message-card coding-card" data-testid="coding-proposal">
      <div className="card-lead">
        <Code2 size={14} aria-hidden="true" /> {T.session}
        {card.project_id ? T.keepWorkingTail : ''}
      </div>
      <strong>{String(card.title ?? '')}</strong>
      {plan.length > 0 && (
        <ol className="coding-plan">
          {plan.map((s, k) => (
            <li key={k}>{s}</li>
          ))}
        </ol>
      )}
      <dl className="coding-facts">
        <dt>{T.where}</dt>
        <dd>
          {T.whereText}
          {card.private === true ? T.privateTail : ''}
        </dd>
        <dt>{T.budget}</dt>
        <dd>
          {taskId ? (
            `$${budgetOf(budget)}`
          ) : (
            <input
              className="field"
              type="number"
              aria-label={T.budgetLabel}
              min={0.5}
              max={20}
              step={0.5}
              value={budget}
              onChange={(e) => setBudget(e.target.value)}
              onBlur={() => setBudget(String(budgetOf(budget)))}
            />
          )}
          {T.budgetTail(card.max_minutes)}
        </dd>
        <dt>{T.asksFirst}</dt>
        <dd>{T.asksFirstText}</dd>
      </dl>
      {taskId ? (
        <div className="coding-progress">
          {!done && <LoaderCircle size={13} className="spin" aria-hidden="true" />}
          <span>{done ? T.finished : line}</span>
          <button type="button" className="link-btn" onClick={() => onShow?.(taskId)}>
            {T.show}
          </button>
        </div>
      ) : (
        <>
          {card.ready !== true && <p className="coding-note">{T.unavailable}</p>}
          <button type="button" className="btn primary" disabled={card.ready !== true || starting} onClick={() => void start()}>
            {starting ? <LoaderCircle size={13} className="spin" aria-hidden="true" /> : <Play size={13} aria-hidden="true" />} {T.start}
          </button>
          {problem && <p className="coding-message">{problem}</p>}
        </>
      )}
    </div>
  );
}

const hourMinute = (iso: string) => new Date(iso).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });

export function CodingResultCard({ card, onShow, onChanged }: { card: CardRecord; onShow?(taskId: string): void; onChanged?(): void }) {
  const taskId = String(card.task_id ?? '');
  const title = typeof card.title === 'string' && card.title ? card.title : T.session;
  const zip = card.zip && typeof card.zip === 'object' ? (card.zip as { artifact_id?: unknown }).artifact_id : null;
  const end = endOf({ ...card, zip_artifact_id: zip });
  const model = useSessionModel({ taskId, title, status: 'completed', filesWritten: 0, previewSeen: false, end, stopPressed: false });
  const until = Date.parse(end.preview_until);
  const preview = webLink(end.preview_url);
  return (
    <div className="message-card coding-card" data-testid="coding-result">
      <div className="card-lead">
        <CheckCircle2 size={14} aria-hidden="true" /> {title}
      </div>
      <FinishActions
        taskId={taskId}
        title={title}
        model={model}
        end={end}
        onStop={() => {}}
        onTab={(tab) => {
          if (tab === 'preview' && preview) void openLink(preview);
          else onShow?.(taskId);
        }}
        onChanged={onChanged}
        onShow={onShow}
      />
      {!Number.isNaN(until) && until > Date.now() && <p className="coding-note">{T.publicUntil(hourMinute(end.preview_until))}</p>}
    </div>
  );
}
