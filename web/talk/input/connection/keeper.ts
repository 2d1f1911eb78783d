// Keeps one usable listening socket for the main screen: checks the backend's status, connects,
// watches the socket, retries after failures and renews the session every 12 minutes between turns.

import { pageClock, sleep, type TalkClock, type TimerId } from '../env';
import { CONNECTING, sameStatus, type EngineStatus } from './status';
import type { SttError } from './sttSocket';

export const WATCH_MS = 2_000;
export const RENEW_MS = 720_000;
export const RENEW_RETRY_MS = 30_000;
export const RETRY_MS = 5_000;
export const SETUP_RETRY_MS = 60_000;
const IDLE_POLL_MS = 300;
const SETUP_KINDS = new Set(['no_key', 'permission', 'unavailable_server', 'update_needed', 'tls', 'not_configured']);

/** The socket as the keeper sees it (an `SttSocket`). */
export interface KeptSocket {
  connect(timeoutMs?: number): Promise<boolean>;
  close(): void;
  readonly usable: boolean;
  readonly gaveUp: boolean;
  readonly lastError: SttError | null;
}

export interface SttStatusReply {
  available?: boolean;
  reason?: string | null;
}

export interface KeeperDeps<S extends KeptSocket> {
  checkStatus(): Promise<SttStatusReply>;
  createSocket(): S;
  clock?: TalkClock;
  onChange?(status: EngineStatus): void;
  onBack?(): void;
  /** True when no own-listening turn is in progress (a renewal swaps sockets only then). */
  isIdle(): boolean;
}

export class EngineStatusKeeper<S extends KeptSocket = KeptSocket> {
  status: EngineStatus = CONNECTING;
  private running = false;
  private renewing = false;
  private active: S | null = null;
  private watchTimer: TimerId | null = null;
  private retryTimer: TimerId | null = null;
  private renewTimer: TimerId | null = null;
  private readonly clock: TalkClock;

  constructor(private readonly deps: KeeperDeps<S>) {
    this.clock = deps.clock ?? pageClock;
  }

  get isRunning(): boolean {
    return this.running;
  }

  /** Starts keeping a socket; resolves with the status after the first attempt. */
  async start(): Promise<EngineStatus> {
    if (this.running) return this.status;
    this.running = true;
    await this.attempt();
    if (this.running && this.watchTimer === null) this.watchTimer = this.clock.setInterval(() => this.watch(), WATCH_MS);
    return this.status;
  }

  current(): S | null {
    return this.active?.usable ? this.active : null;
  }

  stop(): void {
    this.running = false;
    this.clearTimers();
    this.active?.close();
    this.active = null;
    this.setStatus(CONNECTING);
  }

  private async attempt(): Promise<void> {
    let reply: SttStatusReply;
    try {
      reply = await this.deps.checkStatus();
    } catch {
      if (this.running) this.fail('status_failed', '');
      return;
    }
    if (!this.running) return;
    if (!reply?.available) return this.fail('unavailable_server', reply?.reason ?? '');
    const socket = this.deps.createSocket();
    const ok = await socket.connect();
    if (!this.running) {
      socket.close();
      return;
    }
    if (!ok) {
      const err = socket.lastError;
      socket.close();
      return this.fail(err?.kind || 'connect', err?.message ?? '');
    }
    this.active = socket;
    this.setStatus({ engine: 'korvi' });
    this.scheduleRenewal(RENEW_MS);
  }

  private fail(kind: string, why: string): void {
    this.setStatus({ engine: 'built-in', why, kind });
    if (this.retryTimer !== null) this.clock.clearTimeout(this.retryTimer);
    this.retryTimer = this.clock.setTimeout(() => this.retry(), SETUP_KINDS.has(kind) ? SETUP_RETRY_MS : RETRY_MS);
  }

  private retry(): void {
    this.retryTimer = null;
    if (!this.running || this.status.engine === 'korvi') return;
    this.active?.close();
    this.active = null;
    void this.attempt();
  }

  private watch(): void {
    const socket = this.active;
    if (this.status.engine !== 'korvi' || !socket || socket.usable) return;
    // Only a session the server ended for its age is "expired"; a connection whose reconnects gave
    // up, or that the server failed, says so instead of claiming the session ran out.
    const kind = socket.gaveUp ? 'gave_up' : (socket.lastError?.kind ?? 'expired');
    this.fail(kind, socket.gaveUp ? '' : (socket.lastError?.message ?? ''));
  }

  private scheduleRenewal(ms: number): void {
    if (this.renewTimer !== null) this.clock.clearTimeout(this.renewTimer);
    this.renewTimer = this.clock.setTimeout(() => void this.renew(), ms);
  }

  private async renew(): Promise<void> {
    this.renewTimer = null;
    if (!this.running || this.renewing || this.status.engine !== 'korvi') return;
    this.renewing = true;
    try {
      let fresh: S | null = null;
      const reply = await this.deps.checkStatus().catch(() => null);
      if (this.running && reply?.available) {
        const socket = this.deps.createSocket();
        if (await socket.connect()) fresh = socket;
        else socket.close();
      }
      if (!this.running) return fresh?.close();
      if (!fresh) return this.scheduleRenewal(RENEW_RETRY_MS);
      while (!this.deps.isIdle()) {
        await sleep(this.clock, IDLE_POLL_MS);
        if (!this.running || this.status.engine !== 'korvi') return fresh.close();
      }
      if (this.status.engine !== 'korvi') return fresh.close();
      const old = this.active;
      this.active = fresh;
      old?.close();
      this.scheduleRenewal(RENEW_MS);
    } finally {
      this.renewing = false;
    }
  }

  private setStatus(next: EngineStatus): void {
    if (sameStatus(this.status, next)) return;
    const prev = this.status;
    this.status = next;
    this.deps.onChange?.(next);
    if (next.engine === 'korvi' && prev.engine === 'built-in') this.deps.onBack?.();
  }

  private clearTimers(): void {
    for (const t of [this.watchTimer]) if (t !== null) this.clock.clearInterval(t);
    for (const t of [this.retryTimer, this.renewTimer]) if (t !== null) this.clock.clearTimeout(t);
    this.watchTimer = this.retryTimer = this.renewTimer = null;
  }
}
