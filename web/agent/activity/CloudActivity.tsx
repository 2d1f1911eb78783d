// The cloud activity of the open chat on the main screen: each run under its message, the
// working strip above the composer and the side pane with background jobs or a picture.

import { X } from 'lucide-react';
import { cloudFilmFileUrl } from '../../core/api';
import { AGENT_TEXT as T } from '../texts';
import { ActivityFeed } from './ActivityFeed';
import { parseTime } from './timer';
import type { ActivityRun, Artifact, CloudActivity } from './types';
import { JobsList, WorkingStrip } from './Working';

export interface PaneState {
  jobs: boolean;
  picture: Artifact | null;
}

export const PANE_CLOSED: PaneState = { jobs: false, picture: null };

export const cloudThumb = (a: Artifact): string | null => (typeof a.thumbnail === 'string' ? cloudFilmFileUrl(a.thumbnail) : null);

const sameRun = (a: { kind: string; id: string }, b: { kind: string; id: string }) => a.kind === b.kind && a.id === b.id;

export interface CloudActivityForMessageProps {
  messageId: string;
  placed: ReadonlyMap<string, ActivityRun[]>;
  activity: CloudActivity;
  onOpenArtifact?: (a: Artifact) => void;
  onOpenJobs?: () => void;
}

export function CloudActivityForMessage({ messageId, placed, activity, onOpenArtifact, onOpenJobs }: CloudActivityForMessageProps) {
  const runs = placed.get(messageId);
  if (!runs?.length) return null;
  return (
    <>
      {runs.map((run) => (
        <ActivityFeed
          key={`${run.kind}:${run.id}`}
          run={run}
          events={activity.events.filter((s) => s.run && sameRun(s.run, run))}
          groups={activity.groups}
          jobs={activity.jobs.filter((j) => j.run && sameRun(j.run, run))}
          thumb={cloudThumb}
          onOpenArtifact={onOpenArtifact}
          onOpenJobs={onOpenJobs}
        />
      ))}
    </>
  );
}

export function CloudWorkingDock({ activity, onOpen }: { activity: CloudActivity; onOpen: (open: PaneState) => void }) {
  // Newest first by start time; runs without one keep their place in the served order.
  const working = activity.runs
    .map((r, i) => ({ r, i, t: parseTime(r.started_at) ?? -Infinity }))
    .filter(({ r }) => r.status === 'working')
    .sort((a, b) => b.t - a.t || b.i - a.i)
    .map(({ r }) => r);
  const run = working[0];
  if (!run) return null;
  const artifact = working.find((r) => r.latest_artifact)?.latest_artifact ?? null;
  return (
    <WorkingStrip
      run={run}
      artifact={artifact}
      jobs={activity.jobs}
      thumb={cloudThumb}
      onOpenArtifact={(picture) => onOpen({ jobs: false, picture })}
      onOpenJobs={() => onOpen({ jobs: true, picture: null })}
    />
  );
}

export function CloudActivityPane({ activity, open, onOpen }: { activity: CloudActivity; open: PaneState; onOpen: (open: PaneState) => void }) {
  if (!open.jobs && !open.picture) return null;
  const picture = open.jobs ? null : open.picture;
  const title = open.jobs ? T.jobsTitle : picture?.name || T.picture;
  const src = picture?.file_id ? cloudFilmFileUrl(`/v1/files/${picture.file_id}/image`) : null;
  return (
    <section className="cloud-pane workspace-card" aria-label={title} data-testid="cloud-pane">
      <header className="cloud-pane-head">
        <h3>{title}</h3>
        <button type="button" className="icon-btn" aria-label={open.jobs ? T.closeList : T.closePicture} onClick={() => onOpen(PANE_CLOSED)}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      {open.jobs ? (
        <JobsList jobs={activity.jobs} thumb={cloudThumb} onOpenArtifact={(a) => onOpen({ jobs: false, picture: a })} />
      ) : (
        src && <img className="cloud-pane-picture" src={src} alt={picture?.name || T.whatMade} />
      )}
    </section>
  );
}
