// One run's activity: its timer line, its rows (notes, steps, folded groups) and the chip that
// opens its background jobs.

import { ChevronRight, Check, Layers, X } from 'lucide-react';
import { useMemo, useState } from 'react';
import { AGENT_TEXT as T } from '../texts';
import { stepTitle } from './plainSteps';
import { feedRows } from './rows';
import { StepIcon } from './StepIcon';
import { backgroundText, runTimerText } from './timer';
import type { ActivityRun, ActivityStep, Artifact, BackgroundJob, GroupSummaries, ThumbFor } from './types';
import { useNow } from './useNow';
import './activity.css';

export function ArtifactThumb(props: { artifact: Artifact | null | undefined; thumb?: ThumbFor; onOpen?: (a: Artifact) => void; small?: boolean }) {
  const { artifact, thumb, onOpen, small } = props;
  const [broken, setBroken] = useState(false);
  const url = artifact && thumb ? thumb(artifact) : null;
  if (!artifact || !url || broken) return null;
  const label = artifact.name ? `Open ${artifact.name}` : T.openWhatMade;
  return (
    <button type="button" className={small ? 'kc-plain artifact-thumb small' : 'kc-plain artifact-thumb'} aria-label={label} title={label} disabled={!onOpen} onClick={() => onOpen?.(artifact)}>
      <img src={url} alt="" loading="lazy" onError={() => setBroken(true)} />
    </button>
  );
}

export function RoundLine({ round }: { round: ActivityStep['round'] }) {
  if (!round) return null;
  return (
    <span className="step-round">
      Round {round.n}
      {round.of ? ` of ${round.of}` : ''}
      {round.fix ? `: ${round.fix}` : ''}
    </span>
  );
}

export function ActivityStepRow(props: { event: ActivityStep; live?: boolean; thumb?: ThumbFor; onOpen?: (a: Artifact) => void; inGroup?: boolean }) {
  const { event: s, live = false, thumb, onOpen, inGroup } = props;
  const tail = s.status === 'failed' ? T.failedTail : s.status === 'cancelled' ? T.stoppedTail : s.background && live ? T.backgroundTail : '';
  return (
    <li className={`step-row${live ? ' live' : ''}${inGroup ? ' in-group' : ''}`} data-kind={s.kind} data-status={s.status}>
      {live && s.kind === 'think' ? <span className="pulse" aria-hidden="true" /> : <StepIcon kind={s.kind} />}
      <span className="step-title">
        {stepTitle(s)}
        {tail}
      </span>
      <RoundLine round={s.round} />
      {s.verdict && (
        <span className={s.verdict.passed ? 'step-verdict passed' : 'step-verdict'}>
          {s.verdict.passed ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
          <span className="agent-sr">{s.verdict.passed ? T.passed : T.notYet}</span>
          {s.verdict.line || (s.verdict.passed ? T.looksRight : T.anotherGo)}
        </span>
      )}
      <ArtifactThumb artifact={s.artifact} thumb={thumb} onOpen={onOpen} />
      {s.detail ? (
        <details className="step-detail">
          <summary>{T.details}</summary>
          <pre>{s.detail}</pre>
        </details>
      ) : null}
    </li>
  );
}

export interface ActivityFeedProps {
  run?: ActivityRun | null;
  events?: readonly ActivityStep[];
  groups?: GroupSummaries;
  jobs?: readonly BackgroundJob[];
  thumb?: ThumbFor;
  onOpenArtifact?: (a: Artifact) => void;
  onOpenJobs?: () => void;
  title?: string;
}

export function ActivityFeed(props: ActivityFeedProps) {
  const { run, events = [], groups, jobs = [], thumb, onOpenArtifact, onOpenJobs } = props;
  const rows = useMemo(() => feedRows(events, groups), [events, groups]);
  const working = run?.status === 'working';
  const now = useNow(working);
  if (!rows.length && !run) return null;
  const chip = backgroundText(jobs);
  return (
    <section className={working ? 'activity working' : 'activity'} data-run={run ? `${run.kind}:${run.id}` : undefined} aria-label={props.title || run?.title || T.feedName}>
      {run && (
        <p className="activity-timer" role={working ? 'timer' : undefined}>
          {runTimerText(run.status, run.started_at, run.ended_at, now)}
        </p>
      )}
      <ul className="activity-rows">
        {rows.map((r) =>
          r.type === 'note' ? (
            <li key={r.key} className="step-note">
              {r.text}
            </li>
          ) : r.type === 'step' ? (
            <ActivityStepRow key={r.key} event={r.step} live={r.live} thumb={thumb} onOpen={onOpenArtifact} />
          ) : (
            <li key={r.key} className="step-group" data-group={r.key}>
              <details>
                <summary>
                  {r.summary}
                  <ChevronRight size={12} aria-hidden="true" className="group-chevron" />
                </summary>
                <ul>
                  {r.steps.map((s) => (
                    <ActivityStepRow key={`${s.run.kind}:${s.run.id}:${s.key}`} event={s} thumb={thumb} onOpen={onOpenArtifact} inGroup />
                  ))}
                </ul>
              </details>
            </li>
          ),
        )}
      </ul>
      {chip && onOpenJobs && (
        <button type="button" className="kc-plain jobs-chip" onClick={onOpenJobs}>
          <Layers size={13} aria-hidden="true" />
          {chip}
          <ChevronRight size={12} aria-hidden="true" />
        </button>
      )}
    </section>
  );
}
