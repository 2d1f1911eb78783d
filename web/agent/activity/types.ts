// The records that describe agent work: task events, activity steps, runs and background jobs.

export interface TaskEvent {
  id: number;
  event_type: string;
  message?: string;
  payload?: Record<string, unknown> | null;
  created_at?: string;
}

export interface Artifact {
  name?: string;
  file_id?: string;
  thumbnail?: string;
}

export interface RunRef {
  kind: string;
  id: string;
}

export type StepStatus = 'running' | 'done' | 'failed' | 'cancelled';

export interface ActivityStep {
  id: number;
  key: string;
  run: RunRef;
  kind: string;
  title?: string;
  text?: string;
  detail?: string;
  status: StepStatus | string;
  started_at?: string | null;
  ended_at?: string | null;
  artifact?: Artifact | null;
  group?: string | null;
  background?: boolean;
  verdict?: { passed: boolean; line?: string } | null;
  round?: { n: number; of?: number | null; fix?: string | null } | null;
}

export interface ActivityRun {
  kind: string;
  id: string;
  title?: string;
  status: string;
  started_at?: string | null;
  ended_at?: string | null;
  latest_artifact?: Artifact | null;
  reply_message_id?: string | null;
  started_by_message_id?: string | null;
}

export type GroupSummaries = Record<string, { count: number; summary: string }>;

export interface BackgroundJob {
  run: RunRef;
  key: string;
  title?: string;
  status: string;
  started_at?: string | null;
  ended_at?: string | null;
  seconds?: number;
  round?: ActivityStep['round'];
  result?: { line?: string; artifact?: Artifact | null } | null;
}

export interface CloudActivity {
  events: ActivityStep[];
  groups: GroupSummaries;
  runs: ActivityRun[];
  jobs: BackgroundJob[];
}

export const NO_ACTIVITY: CloudActivity = Object.freeze({ events: [], groups: {}, runs: [], jobs: [] }) as CloudActivity;

/** `thumb(artifact)`: the picture's address, or nothing. */
export type ThumbFor = (artifact: Artifact) => string | null | undefined;
