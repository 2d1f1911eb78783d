// The cloud activity of one conversation: an incremental poll that merges the steps of every run,
// follows working runs every 3 s and backs off on transient failures. React-free; the hook wraps it.

import { NO_ACTIVITY, type ActivityRun, type ActivityStep, type BackgroundJob, type CloudActivity, type GroupSummaries } from './types';

export interface Envelope {
  status?: unknown;
  data?: Record<string, unknown> | null;
}

export interface ActivitySource {
  activity(after: number, limit: number): Promise<Envelope | null>;
  jobs(): Promise<Envelope | null>;
}

export const PAGE_LIMIT = 1000;
export const WORKING_MS = 3000;
export const MAX_FAILURES = 10;
const TRANSIENT = new Set(['offline', 'busy']);

/** The wait before retry number `failures`: 3 s doubling, at most 30 s; null once ten failed in a row. */
export function retryDelay(failures: number): number | null {
  if (failures >= MAX_FAILURES) return null;
  return Math.min(30_000, 3000 * 2 ** (failures - 1));
}

/** A thrown error whose status says the subject is gone: asking again cannot help. */
export function isGone(err: unknown): boolean {
  return err instanceof Error && /^(404|410)[: ]/.test(err.message);
}

const identity = (s: ActivityStep) => `${s.run.kind}:${s.run.id}:${s.key}`;

function wellFormed(s: unknown): s is ActivityStep {
  if (!s || typeof s !== 'object') return false;
  const r = s as Partial<ActivityStep>;
  return typeof r.id === 'number' && Number.isFinite(r.id) && typeof r.key === 'string' && r.key !== '' && !!r.run && typeof r.run === 'object';
}

export class CloudActivityPoll {
  private steps = new Map<string, ActivityStep>();
  private order: string[] = [];
  private lastId = 0;
  private groups: GroupSummaries = {};
  private runs: ActivityRun[] = [];
  private jobs: BackgroundJob[] = [];
  private result: CloudActivity = NO_ACTIVITY;
  private inFlight = false;
  private again = false;
  private failures = 0;
  private fatal = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;

  constructor(
    private readonly source: ActivitySource,
    private readonly publish: (activity: CloudActivity) => void,
  ) {}

  current(): CloudActivity {
    return this.result;
  }

  /** Something changed in the chat: forget the failures and ask at once. */
  refresh(): void {
    this.clearTimer();
    this.fatal = false;
    this.failures = 0;
    this.fetch();
  }

  dispose(): void {
    this.disposed = true;
    this.clearTimer();
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private arm(ms: number | null): void {
    this.clearTimer();
    if (ms !== null && !this.disposed) this.timer = setTimeout(() => this.fetch(), ms);
  }

  private fetch(): void {
    if (this.disposed) return;
    // A refresh during a fetch is kept, not dropped: a reply that starts a new run must be seen.
    if (this.inFlight) {
      this.again = true;
      return;
    }
    this.inFlight = true;
    this.clearTimer();
    void this.run().finally(() => {
      this.inFlight = false;
      if (this.disposed) return;
      if (this.again) {
        this.again = false;
        this.fetch();
      }
    });
  }

  private async run(): Promise<void> {
    let reply: Envelope | null;
    try {
      reply = await this.source.activity(this.lastId, PAGE_LIMIT);
    } catch (err) {
      if (!this.disposed) this.failed(!isGone(err));
      return;
    }
    if (this.disposed) return;
    if (reply?.status !== 200) {
      const kind = reply?.data?.kind;
      this.failed(typeof kind === 'string' && TRANSIENT.has(kind));
      return;
    }
    this.failures = 0;
    const data = reply.data ?? {};
    const incoming = Array.isArray(data.events) ? data.events : [];
    let changed = this.merge(incoming);
    const groups = data.groups && typeof data.groups === 'object' ? (data.groups as GroupSummaries) : {};
    const runs = Array.isArray(data.runs) ? (data.runs as ActivityRun[]) : [];
    if (JSON.stringify(groups) !== JSON.stringify(this.groups)) {
      this.groups = groups;
      changed = true;
    }
    if (JSON.stringify(runs) !== JSON.stringify(this.runs)) {
      this.runs = runs;
      changed = true;
    }
    const jobs = await this.fetchJobs();
    if (this.disposed) return;
    if (JSON.stringify(jobs) !== JSON.stringify(this.jobs)) {
      this.jobs = jobs;
      changed = true;
    }
    if (changed) {
      this.result = { events: this.order.map((id) => this.steps.get(id)!), groups: this.groups, runs: this.runs, jobs: this.jobs };
      this.publish(this.result);
    }
    // A full page means more steps are waiting: fetch the rest at once rather than at the next refresh.
    if (incoming.length >= PAGE_LIMIT) this.again = true;
    else this.arm(this.runs.some((r) => r.status === 'working') ? WORKING_MS : null);
  }

  private merge(incoming: unknown[]): boolean {
    let changed = false;
    for (const s of incoming) {
      if (!wellFormed(s)) continue;
      const id = identity(s);
      const known = this.steps.get(id);
      if (known && known.id >= s.id) continue;
      if (!known) this.order.push(id);
      this.steps.set(id, s);
      this.lastId = Math.max(this.lastId, s.id);
      changed = true;
    }
    return changed;
  }

  private async fetchJobs(): Promise<BackgroundJob[]> {
    if (![...this.steps.values()].some((s) => s.background === true)) return [];
    try {
      const reply = await this.source.jobs();
      const jobs = reply?.status === 200 ? reply.data?.jobs : null;
      return Array.isArray(jobs) ? (jobs as BackgroundJob[]) : [];
    } catch {
      return [];
    }
  }

  private failed(transient: boolean): void {
    this.failures += 1;
    if (!transient) this.fatal = true;
    this.arm(this.fatal ? null : retryDelay(this.failures));
  }
}
