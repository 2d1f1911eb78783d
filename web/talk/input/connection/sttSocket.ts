// Korvi's own listening: one WebSocket session to the backend's speech-to-text stream, with quiet
// reconnects that keep the turn's audio (backlog) and send a commit made meanwhile after the replay.

import { pageClock, sleep, type TalkClock, type TimerId } from '../env';
import { PreRollBuffer } from '../mic/gates';
import { pcmBytes, resampleTo16k } from '../mic/resample';

export const STT_PATH = '/v1/stt/stream';
export const CONNECT_TIMEOUT_MS = 6_000;
export const RECONNECT_DELAYS_MS = [250, 1_000, 2_500, 5_000];
export const BACKLOG_MS = 1_500;
export const WAKE_BACKLOG_MS = 4_000;
const IDLE_AUDIO_MS = 4_000;
const KEEP_WARM_MS = 180_000;
const DISCARD_DROP_MS = 2_500;

const OPEN = 1;
const CONNECTING = 0;

/** The parts of a WebSocket the session uses, so tests can hand in a scripted one. */
export interface WebSocketLike {
  binaryType: string;
  readonly readyState: number;
  send(data: string | ArrayBuffer): void;
  close(): void;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onclose: ((ev: unknown) => void) | null;
}

export type SocketConstructor = new (url: string) => WebSocketLike;

export interface SttError {
  kind: string;
  message: string;
}

export interface SttTurnHandlers {
  onPartial(text: string): void;
  onFinal(text: string): void;
  onError(kind: string, message: string): void;
}

export interface SttCloseInfo {
  idle: boolean;
  openMs: number;
  sinceAudioMs: number | null;
  reason: 'idle' | 'mid-speech';
}

export interface SttHooks {
  keepWarm?: () => boolean;
  onDrop?: () => void;
  onRecovered?: () => void;
  onGaveUp?: () => void;
  onClose?: (info: SttCloseInfo) => void;
}

// ---- where the socket goes, and who may receive the session token ----

/** The stream's address: the backend base (or the page's origin when empty) with ws/wss for http/https. */
export function sttSocketUrl(base: string, pageOrigin: string): string {
  const root = (base || pageOrigin).replace(/\/+$/, '');
  return root.replace(/^http(s?):/i, (_m, s: string) => `ws${s}:`) + STT_PATH;
}

const LOOPBACK = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\]|::1)$/i;

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return null;
  }
}

/**
 * The session token goes only to this machine or to the backend the page is configured for (the
 * base, or the page's own origin when the page is served by the backend), never to another host.
 */
export function mayCarryToken(url: string, base: string, pageOrigin: string): boolean {
  const host = hostOf(url);
  if (!host) return false;
  if (LOOPBACK.test(host)) return true;
  const configured = hostOf(base || pageOrigin);
  return configured !== null && configured === host;
}

// ---- the session ----

export interface SttSocketOptions {
  url: string;
  token: string | null;
  language?: string;
  /** Base and origin the token rule checks the address against. */
  backendBase: string;
  pageOrigin: string;
  socket: SocketConstructor;
  clock?: TalkClock;
  hooks?: SttHooks;
}

const ERR_UNAVAILABLE: SttError = { kind: 'unavailable', message: "The connection to Korvi's listening failed." };
const ERR_TIMEOUT: SttError = { kind: 'timeout', message: "Korvi's listening didn't answer in time." };

export class SttSocket {
  readonly hooks: SttHooks;
  wasReady = false;
  openedAt: number | null = null;
  lastAudioAt: number | null = null;
  lastClose: SttCloseInfo | null = null;
  closedByClient = false;
  reconnecting = false;
  sleeping = false;
  gaveUp = false;
  failed = false;
  failedAt: number | null = null;
  lastError: SttError | null = null;
  opens = 0;
  sleeps = 0;
  commitQueued = false;
  dropping = false;
  private ws: WebSocketLike | null = null;
  private ready: Promise<boolean> | null = null;
  private turn: SttTurnHandlers | null = null;
  private activeAt: number;
  private readonly backlog = new PreRollBuffer(BACKLOG_MS);
  private dropTimer: TimerId | null = null;
  private readonly clock: TalkClock;

  constructor(private readonly opts: SttSocketOptions) {
    this.clock = opts.clock ?? pageClock;
    this.hooks = opts.hooks ?? {};
    this.activeAt = this.clock.now();
  }

  get backlogLimitMs(): number {
    return this.backlog.limitMs;
  }

  get backlogMs(): number {
    return this.backlog.durationMs;
  }

  get isOpen(): boolean {
    return this.ws !== null && this.ws.readyState === OPEN;
  }

  get usable(): boolean {
    return !this.failed && (this.reconnecting || this.sleeping || this.isOpen);
  }

  get inTurn(): boolean {
    return this.turn !== null;
  }

  connect(timeoutMs = CONNECT_TIMEOUT_MS): Promise<boolean> {
    const ws = this.ws;
    if (this.ready && ws && (ws.readyState === CONNECTING || ws.readyState === OPEN)) return this.ready;
    this.ready = this.open(timeoutMs);
    return this.ready;
  }

  private open(timeoutMs: number): Promise<boolean> {
    const { clock } = this;
    const old = this.ws;
    const ws = new this.opts.socket(this.opts.url);
    // A socket left from a failed try is replaced; its late events are ignored by the checks below.
    if (old) safeClose(old);
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    this.opens += 1;
    return new Promise<boolean>((resolve) => {
      let settled = false;
      const settle = (ok: boolean) => {
        if (settled) return;
        settled = true;
        clock.clearTimeout(timer);
        if (!ok) {
          this.failed = true;
          this.failedAt = clock.now();
        }
        resolve(ok);
      };
      const timer = clock.setTimeout(() => {
        if (this.ws !== ws) return;
        this.lastError ??= ERR_TIMEOUT;
        this.ws = null;
        safeClose(ws);
        settle(false);
      }, timeoutMs);
      ws.onopen = () => {
        if (this.ws !== ws) return;
        const { url, token, backendBase, pageOrigin } = this.opts;
        const hello: Record<string, string> = { language: this.opts.language || 'en-US' };
        if (token && mayCarryToken(url, backendBase, pageOrigin)) hello.token = token;
        ws.send(JSON.stringify(hello));
      };
      ws.onmessage = (ev) => {
        if (this.ws !== ws || typeof ev.data !== 'string') return;
        let msg: { type?: unknown; text?: unknown; kind?: unknown; message?: unknown };
        try {
          msg = JSON.parse(ev.data);
        } catch {
          return;
        }
        if (!msg || typeof msg !== 'object') return;
        const text = typeof msg.text === 'string' ? msg.text : '';
        switch (msg.type) {
          case 'ready':
            this.wasReady = true;
            this.openedAt = clock.now();
            settle(true);
            break;
          case 'partial':
            if (!this.dropping) this.turn?.onPartial(text);
            break;
          case 'final':
            if (this.dropping) this.endDropping();
            else this.turn?.onFinal(text);
            break;
          case 'error': {
            const err = {
              kind: typeof msg.kind === 'string' && msg.kind ? msg.kind : 'unavailable',
              message: typeof msg.message === 'string' ? msg.message : '',
            };
            this.lastError = err;
            this.failed = true;
            this.failedAt = clock.now();
            settle(false);
            this.turn?.onError(err.kind, err.message);
            break;
          }
          default:
            break; // "closed" and anything unknown carry nothing for a turn
        }
      };
      ws.onerror = () => {
        if (this.ws !== ws) return;
        this.lastError ??= ERR_UNAVAILABLE;
        settle(false);
      };
      ws.onclose = () => {
        if (this.ws !== ws) return;
        if (!settled) {
          this.lastError ??= ERR_UNAVAILABLE;
          settle(false);
        }
        this.ws = null;
        this.ready = null;
        this.closedUnasked();
      };
    });
  }

  /** The server (or the network) closed the current socket. */
  private closedUnasked(): void {
    if (!this.wasReady || this.closedByClient || this.reconnecting) return;
    const now = this.clock.now();
    const sinceAudio = this.lastAudioAt === null ? null : now - this.lastAudioAt;
    const idle = this.turn === null || sinceAudio === null || sinceAudio > IDLE_AUDIO_MS;
    this.lastClose = {
      idle,
      openMs: this.openedAt === null ? 0 : now - this.openedAt,
      sinceAudioMs: sinceAudio,
      reason: idle ? 'idle' : 'mid-speech',
    };
    this.hooks.onClose?.(this.lastClose);
    const warm = (this.hooks.keepWarm?.() ?? false) && now - this.activeAt < KEEP_WARM_MS;
    if (idle && !warm) {
      this.sleeping = true;
      this.sleeps += 1;
      return;
    }
    void this.reconnect(idle, false);
  }

  private async reconnect(idle: boolean, waking: boolean): Promise<void> {
    if (this.reconnecting) return;
    this.reconnecting = true;
    if (!idle) this.hooks.onDrop?.();
    for (let i = 0; i < RECONNECT_DELAYS_MS.length; i++) {
      const delay = waking && i === 0 ? 0 : RECONNECT_DELAYS_MS[i];
      if (delay > 0) await sleep(this.clock, delay);
      if (this.closedByClient) return this.stopReconnecting();
      this.ready = null;
      this.failed = false;
      this.lastError = null;
      const ok = await this.connect();
      if (this.closedByClient) return this.stopReconnecting();
      if (ok) {
        this.reconnecting = false;
        this.gaveUp = false;
        this.backlog.limitMs = BACKLOG_MS;
        for (const b of this.backlog.newest(Infinity)) this.sendNow(b.samples, b.rate);
        this.backlog.clear();
        if (this.commitQueued) {
          this.commitQueued = false;
          this.sendText({ type: 'commit' });
        }
        if (!idle) this.hooks.onRecovered?.();
        return;
      }
    }
    this.reconnecting = false;
    this.backlog.clear();
    this.commitQueued = false;
    this.failed = true;
    this.failedAt = this.clock.now();
    this.gaveUp = true;
    if (idle) this.hooks.onDrop?.();
    this.hooks.onGaveUp?.();
  }

  private stopReconnecting(): void {
    this.reconnecting = false;
  }

  begin(turn: SttTurnHandlers): void {
    this.turn = turn;
    this.activeAt = this.clock.now();
    if (this.sleeping) {
      this.sleeping = false;
      this.backlog.limitMs = WAKE_BACKLOG_MS;
      void this.reconnect(true, true);
    }
  }

  sendAudio(samples: Float32Array, rate: number): void {
    if (!this.turn) return;
    const now = this.clock.now();
    this.lastAudioAt = now;
    this.activeAt = now;
    if (this.reconnecting) this.backlog.push(samples, rate);
    else if (this.isOpen) this.sendNow(samples, rate);
  }

  commit(): void {
    if (this.reconnecting) this.commitQueued = true;
    else this.sendText({ type: 'commit' });
  }

  end(): void {
    this.turn = null;
    this.backlog.clear();
    this.commitQueued = false;
  }

  /** Ends the turn and makes sure the text of its abandoned audio never reaches a later turn. */
  discard(): void {
    this.end();
    if (!this.isOpen) return;
    this.sendText({ type: 'commit' });
    this.endDropping();
    this.dropping = true;
    this.dropTimer = this.clock.setTimeout(() => this.endDropping(), DISCARD_DROP_MS);
  }

  close(): void {
    this.closedByClient = true;
    this.sleeping = false;
    this.turn = null;
    this.backlog.clear();
    this.endDropping();
    this.sendText({ type: 'close' });
    const ws = this.ws;
    this.ws = null;
    this.ready = null;
    if (ws) safeClose(ws);
  }

  private endDropping(): void {
    this.dropping = false;
    if (this.dropTimer !== null) this.clock.clearTimeout(this.dropTimer);
    this.dropTimer = null;
  }

  private sendNow(samples: Float32Array, rate: number): void {
    const pcm = resampleTo16k(samples, rate);
    if (pcm.length && this.isOpen) this.ws!.send(pcmBytes(pcm));
  }

  private sendText(msg: object): void {
    if (this.isOpen) this.ws!.send(JSON.stringify(msg));
  }
}

function safeClose(ws: WebSocketLike): void {
  try {
    ws.close();
  } catch {
    // already closing
  }
}
