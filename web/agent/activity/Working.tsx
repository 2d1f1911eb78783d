// The "Working" strip above the composer and the list of background jobs.

import { Check, ChevronRight, Layers, X } from 'lucide-react';
import { AGENT_TEXT as T } from '../texts';
import { ArtifactThumb, RoundLine } from './ActivityFeed';
import { backgroundText, jobTime, runTimerText } from './timer';
import type { ActivityRun, Artifact, BackgroundJob, ThumbFor } from './types';
import { useNow } from './useNow';

export interface WorkingStripProps {
  run?: ActivityRun | null;
  artifact?: Artifact | null;
  jobs?: readonly BackgroundJob[];
  thumb?: ThumbFor;
  onOpenArtifact?: (a: Artifact) => void;
  onOpenJobs?: () => void;
}

export function WorkingStrip({ run, artifact, jobs = [], thumb, onOpenArtifact, onOpenJobs }: WorkingStripProps) {
  const now = useNow(run?.status === 'working');
  if (!run) return null;
  const chip = backgroundText(jobs);
  return (
    <div className="working-strip" role="status" data-testid="working-strip">
      <ArtifactThumb artifact={artifact} thumb={thumb} onOpen={onOpenArtifact} small />
      <span className="pulse" aria-hidden="true" />
      <span className="working-word">{T.working}</span>
      <span className="working-time">{runTimerText(run.status, run.started_at, run.ended_at, now).replace(/^Working /, '')}</span>
      {chip && onOpenJobs && (
        <button type="button" className="kc-plain jobs-chip" onClick={onOpenJobs}>
          <Layers size={13} aria-hidden="true" />
          {chip}
          <ChevronRight size={12} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

function jobWord(status: string): string {
  return status === 'running' ? T.jobWords.running : status === 'done' ? T.jobWords.done : status === 'failed' ? T.jobWords.failed : T.jobWords.other;
}

function JobRow({ job, now, thumb, onOpenArtifact }: { job: BackgroundJob; now: number; thumb?: ThumbFor; onOpenArtifact?: (a: Artifact) => void }) {
  return (
    <li className="job-row" data-status={job.status}>
      <Layers size={14} aria-hidden="true" />
      <span className="job-title">{job.title}</span>
      <span className="job-time">{jobTime(job, now)}</span>
      <RoundLine round={job.round} />
      {job.result?.line && <span className="job-result">{job.result.line}</span>}
      <ArtifactThumb artifact={job.result?.artifact} thumb={thumb} onOpen={onOpenArtifact} />
      <span className="job-state">
        {job.status === 'running' ? <span className="pulse" aria-hidden="true" /> : job.status === 'done' ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
        {jobWord(job.status)}
      </span>
    </li>
  );
}

export function JobsList({ jobs = [], thumb, onOpenArtifact }: { jobs?: readonly BackgroundJob[]; thumb?: ThumbFor; onOpenArtifact?: (a: Artifact) => void }) {
  const running = jobs.filter((j) => j.status === 'running');
  const finished = jobs.filter((j) => j.status !== 'running');
  const now = useNow(running.length > 0);
  if (!jobs.length) return <p className="jobs-empty">{T.noJobs}</p>;
  const section = (title: string, list: BackgroundJob[]) =>
    list.length > 0 && (
      <section className="jobs-section" aria-label={title}>
        <h4>
          {title} <span className="count">{list.length}</span>
        </h4>
        <ul>
          {list.map((j) => (
            <JobRow key={`${j.run?.kind}:${j.run?.id}:${j.key}`} job={j} now={now} thumb={thumb} onOpenArtifact={onOpenArtifact} />
          ))}
        </ul>
      </section>
    );
  return (
    <div className="jobs-list">
      {section(T.running, running)}
      {section(T.finished, finished)}
    </div>
  );
}
