// Video jobs the user approves: the cloud maker's card follows the job through its stages and can
// stop it while queued; the local maker's card hands progress to the tasks list.

import { Check, Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { pollDelay, pollIsOver } from '../poll';
import { cloudVideoWhat, isFinalStage, localVideoWhat, readStage, stepOf, VIDEO_STEPS, type VideoStage, withoutStatus } from './jobRules';
import { useJobStart } from './useJobStart';

type CardRecord = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const POLL_MS = 3000;

export const VIDEO_JOB_TEXT = {
  lead: 'Video',
  what: 'What',
  likeness: "I have the right to use this person's likeness",
  makeIt: 'Make it',
  starting: 'Starting…',
  notNow: 'Not now',
  notMade: 'Not made.',
  finished: 'Finished. The video is below.',
  failed: "The video wasn't made.",
  stopped: 'Stopped.',
  stop: 'Stop',
  cantStop: "It's already being made, so it can't be stopped.",
  stopFailed: "Couldn't stop it right now.",
  step: (i: number, label: string) => `Step ${i} of 3: ${label}.`,
  couldntStart: "Couldn't start.",
  localMaking: 'Making it… usually one to three minutes. Progress and Stop are in Tasks.',
};

interface EstimateProps {
  card: CardRecord;
  messageId: string;
  index: number;
  onChanged?: () => void;
}

/**
 * Asks for the stage at once and 3 s after each answer, until a final stage. After a failure it
 * waits longer each time, and stops once the job is gone or the user signed out.
 */
function useStagePoll(taskId: string, active: boolean, initial: VideoStage, onFinal: () => void) {
  const [stage, setStage] = useState<VideoStage>(initial);
  useEffect(() => {
    if (!active || !taskId) return;
    let live = true;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = async () => {
      try {
        const reply = (await api.videoStage(taskId)) as { stage?: unknown };
        if (!live) return;
        failures = 0;
        const next = readStage(reply?.stage);
        setStage(next);
        if (isFinalStage(next)) return onFinal();
      } catch (err) {
        if (pollIsOver(err)) return;
        failures += 1;
      }
      if (live) timer = setTimeout(() => void ask(), pollDelay(POLL_MS, failures));
    };
    void ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // onFinal is called once when the poll ends; a new one doesn't restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [taskId, active]);
  return [stage, setStage] as const;
}

export function CloudVideoEstimateCard({ card, messageId, index, onChanged }: EstimateProps) {
  const title = text(card.title);
  const [taskId, setTaskId] = useState(text(card.task_id));
  const [ticked, setTicked] = useState(false);
  const [note, setNote] = useState('');
  const { status, setStatus, starting, error, start } = useJobStart(
    card.status,
    async () => {
      const reply = (await api.startVideo(messageId, index, card.needs_likeness === true && ticked)) as { task_id?: unknown };
      setTaskId(text(reply?.task_id));
      setStage('queued');
    },
    (err) => errorText(err),
    onChanged,
  );
  const started = status === 'started';
  const [stage, setStage] = useStagePoll(taskId, started, 'queued', () => onChanged?.());
  const stopped = stage === 'cancelled';

  const stop = async () => {
    try {
      const reply = (await api.cancelVideo(taskId)) as { stopped?: unknown; note?: unknown };
      setNote(text(reply?.note) || (reply?.stopped === true ? VIDEO_JOB_TEXT.stopped : VIDEO_JOB_TEXT.cantStop));
      if (reply?.stopped === true) setStage('cancelled');
    } catch (err) {
      setNote(errorText(err, VIDEO_JOB_TEXT.stopFailed));
    }
  };

  const at = stepOf(stage);
  return (
    <div className="message-card studio-card" role="group" aria-label={`Video: ${title}`} data-testid="video-estimate">
      <div className="card-lead">{VIDEO_JOB_TEXT.lead}</div>
      <strong>{title}</strong>
      {status === 'waiting' && (
        <>
          <p className="studio-fact">
            <span>{VIDEO_JOB_TEXT.what}</span> {cloudVideoWhat(card)}
          </p>
          {card.needs_likeness === true && (
            <label className="studio-check">
              <input className="kc-check" type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} /> {VIDEO_JOB_TEXT.likeness}
            </label>
          )}
          <div className="card-actions">
            <button type="button" className="primary-button" disabled={starting || (card.needs_likeness === true && !ticked)} onClick={() => void start()}>
              {starting ? VIDEO_JOB_TEXT.starting : VIDEO_JOB_TEXT.makeIt}
            </button>
            <button type="button" className="btn" disabled={starting} onClick={() => setStatus('cancelled')}>
              {VIDEO_JOB_TEXT.notNow}
            </button>
          </div>
        </>
      )}
      {status === 'cancelled' && <p>{VIDEO_JOB_TEXT.notMade}</p>}
      {started &&
        (stage === 'done' ? (
          <p>{VIDEO_JOB_TEXT.finished}</p>
        ) : stage === 'failed' ? (
          <p>{VIDEO_JOB_TEXT.failed}</p>
        ) : stopped ? (
          <p>{VIDEO_JOB_TEXT.stopped}</p>
        ) : (
          <>
            <ol className="video-steps">
              {VIDEO_STEPS.map((label, k) => (
                <li key={label} aria-current={k === at ? 'step' : undefined} className={k < at ? 'done' : k === at ? 'now' : 'later'}>
                  {k < at ? <Check size={12} aria-hidden="true" /> : k === at ? <Loader2 size={12} className="spin" aria-hidden="true" /> : '·'} {label}
                </li>
              ))}
            </ol>
            <p className="sr-only" role="status">
              {VIDEO_JOB_TEXT.step(at + 1, VIDEO_STEPS[at])}
            </p>
            {stage === 'queued' ? (
              <button type="button" className="btn" onClick={() => void stop()}>
                {VIDEO_JOB_TEXT.stop}
              </button>
            ) : (
              !note && <p className="film-note">{VIDEO_JOB_TEXT.cantStop}</p>
            )}
          </>
        ))}
      {note && <p role="status">{note}</p>}
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

export function LocalVideoEstimateCard({ card, messageId, index, onChanged }: EstimateProps) {
  const { status, setStatus, starting, error, start } = useJobStart(
    card.status,
    async () => void (await api.startVideo(messageId, index)),
    (err) => withoutStatus(err, VIDEO_JOB_TEXT.couldntStart),
    onChanged,
  );
  return (
    <div className="message-card studio-card" data-testid="video-estimate">
      <div className="card-lead">{VIDEO_JOB_TEXT.lead}</div>
      <strong>{text(card.title)}</strong>
      <p className="studio-fact">
        <span>{VIDEO_JOB_TEXT.what}</span> {localVideoWhat(card)}
      </p>
      {status === 'waiting' ? (
        <div className="card-actions">
          <button type="button" className="primary-button" disabled={starting} onClick={() => void start()}>
            {VIDEO_JOB_TEXT.makeIt}
          </button>
          <button type="button" className="btn" disabled={starting} onClick={() => setStatus('cancelled')}>
            {VIDEO_JOB_TEXT.notNow}
          </button>
        </div>
      ) : status === 'started' ? (
        <p role="status">
          <Loader2 size={13} className="spin" aria-hidden="true" /> {VIDEO_JOB_TEXT.localMaking}
        </p>
      ) : (
        <p>{VIDEO_JOB_TEXT.notMade}</p>
      )}
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

export function VideoEstimateCard(props: EstimateProps) {
  return props.card.source === 'cloud' ? <CloudVideoEstimateCard {...props} /> : <LocalVideoEstimateCard {...props} />;
}
