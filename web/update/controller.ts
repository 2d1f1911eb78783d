// The update controller: background and manual looks for a staged update, the restart gate and
// the restart into the update. React-free; the page-wide instance lives in shared.ts.

import { readStorage } from '../core/stores';
import { dropResume, saveResume } from './resume';
import { WAITING } from './texts';

/** `off`: this copy cannot verify updates, so the shell never looks (a build without an update key). */
export type Phase = 'idle' | 'checking' | 'uptodate' | 'ready' | 'failed' | 'off';

export interface UpdateView {
  phase: Phase;
  version: string;
  notes: string;
  required: boolean;
  /** The last restart into the update failed; shown once as a short line. */
  installFailed: boolean;
}

export const INITIAL_VIEW: UpdateView = { phase: 'idle', version: '', notes: '', required: false, installFailed: false };

export interface WorkRecord {
  replying: boolean;
  taskRunning: boolean;
  talkActive: boolean;
  typing: boolean;
}

export const NO_WORK: WorkRecord = { replying: false, taskRunning: false, talkActive: false, typing: false };

export const FIRST_LOOK_MS = 60_000;
export const INTERVAL_MS = 21_600_000;
export const AUTO_KEY = 'korvi-auto-updates';

/** The automatic interval with ±10 % jitter for a uniform r in [0, 1). */
export function jitteredInterval(r: number): number {
  return Math.round(INTERVAL_MS * (1 - 0.1 + 0.2 * r));
}

/** Automatic looks are on unless the stored value is exactly "off". */
export function autoUpdatesOn(store: Storage | null): boolean {
  return readStorage(AUTO_KEY, store) !== 'off';
}

export interface UpdateHost {
  shell: { check(): Promise<unknown>; install(): Promise<unknown> };
  store: Storage | null;
  work(): WorkRecord;
  state(): { conversationId: string | null; draft: string };
  changed(view: UpdateView): void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (id: unknown) => void;
  rand?: () => number;
}

const WAIT_ORDER = ['replying', 'taskRunning', 'talkActive', 'typing'] as const;

export class UpdateController {
  private view: UpdateView = INITIAL_VIEW;
  private running = false;
  private stopped = false;
  private timer: unknown = null;
  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (id: unknown) => void;
  private readonly rand: () => number;

  constructor(private readonly host: UpdateHost) {
    this.setTimer = host.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = host.clearTimer ?? ((id) => clearTimeout(id as ReturnType<typeof setTimeout>));
    this.rand = host.rand ?? Math.random;
  }

  current(): UpdateView {
    return this.view;
  }

  start(): void {
    this.stopped = false;
    if (autoUpdatesOn(this.host.store)) this.schedule(FIRST_LOOK_MS);
  }

  stop(): void {
    this.stopped = true;
    this.cancelTimer();
  }

  /** A look the user asked for. */
  checkNow(): Promise<void> {
    return this.look(true);
  }

  async look(manual: boolean): Promise<void> {
    if (this.running) return;
    if (this.view.phase === 'ready') {
      // Never asks again once staged; a manual look shows the ready line again.
      if (manual) this.publish({ ...this.view });
      return;
    }
    this.running = true;
    if (manual) this.publish({ ...this.view, phase: 'checking', installFailed: false });
    try {
      const reply = (await this.host.shell.check()) as Record<string, unknown>;
      if (reply.state === 'ready') {
        this.publish({
          phase: 'ready',
          version: String(reply.version ?? ''),
          notes: String(reply.notes ?? ''),
          required: reply.required === true,
          installFailed: false,
        });
      } else if (manual) {
        this.publish({ ...INITIAL_VIEW, phase: reply.state === 'off' ? 'off' : 'uptodate' });
      }
    } catch {
      if (manual) this.publish({ ...INITIAL_VIEW, phase: 'failed' });
    } finally {
      this.running = false;
    }
  }

  /** The waiting line of the first unfinished piece of work, or null when the restart may go ahead. */
  restartBlockedBy(work: WorkRecord = this.host.work()): string | null {
    if (this.view.phase !== 'ready') return null;
    const busy = WAIT_ORDER.find((flag) => work[flag]);
    return busy ? WAITING[busy] : null;
  }

  requiredScreenVisible(work: WorkRecord = this.host.work()): boolean {
    return this.view.phase === 'ready' && this.view.required && this.restartBlockedBy(work) === null;
  }

  /** True when the shell took the update (it then restarts and this page ends). */
  async restartNow(): Promise<boolean> {
    if (this.view.phase !== 'ready' || this.restartBlockedBy() !== null) return false;
    const { conversationId, draft } = this.host.state();
    saveResume(this.host.store, { conversationId, draft, at: Date.now() });
    try {
      await this.host.shell.install();
      return true;
    } catch {
      dropResume(this.host.store);
      // The shell discards an update it failed to install, so staying "ready" would offer a
      // restart that can never work: go back to idle, and the next look stages it again.
      this.publish({ ...INITIAL_VIEW, installFailed: true });
      return false;
    }
  }

  /** The timer body: an automatic look when they are on, then the next run in any case. */
  async tick(): Promise<void> {
    this.timer = null;
    if (autoUpdatesOn(this.host.store)) await this.look(false);
    this.schedule(jitteredInterval(this.rand()));
  }

  private schedule(ms: number): void {
    if (this.stopped) return;
    this.cancelTimer();
    this.timer = this.setTimer(() => void this.tick(), ms);
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }

  private publish(view: UpdateView): void {
    this.view = view;
    this.host.changed(view);
  }
}
