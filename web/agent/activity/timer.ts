// Durations and the timer line of a run.

export function formatDuration(seconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  if (t < 60) return `${t}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${t % 60}s`;
  return `${Math.floor(t / 3600)}h ${Math.floor((t % 3600) / 60)}m`;
}

export function parseTime(value: unknown): number | null {
  if (typeof value !== 'string' || !value) return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

/** "Working for 12s", "Worked for 1m 5s", "Stopped after 3s". */
export function runTimerText(status: string, startedAt: unknown, endedAt: unknown, now: number): string {
  const word = status === 'working' ? 'Working' : status === 'done' ? 'Worked' : 'Stopped';
  const start = parseTime(startedAt);
  if (start === null) return word;
  const end = status === 'working' ? now : (parseTime(endedAt) ?? now);
  const joint = status === 'working' || status === 'done' ? 'for' : 'after';
  return `${word} ${joint} ${formatDuration((end - start) / 1000)}`;
}

/** A job's time: running jobs count from their start; finished ones use `seconds`, else end − start. */
export function jobTime(job: { status: string; started_at?: unknown; ended_at?: unknown; seconds?: unknown }, now: number): string {
  const start = parseTime(job.started_at);
  if (job.status === 'running') return start === null ? '' : formatDuration((now - start) / 1000);
  if (typeof job.seconds === 'number' && Number.isFinite(job.seconds)) return formatDuration(job.seconds);
  const end = parseTime(job.ended_at);
  return start === null || end === null ? '' : formatDuration((end - start) / 1000);
}

/** The background chip's words for a jobs list; empty without jobs. */
export function backgroundText(jobs: readonly { status: string }[]): string {
  if (!jobs.length) return '';
  const running = jobs.filter((j) => j.status === 'running').length;
  if (running === 0) return 'Background processes';
  return running === 1 ? 'Background process running' : `${running} background processes running`;
}
