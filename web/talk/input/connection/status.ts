// Which engine listens, why, and the texts that explain it; plus the tracker that notices a voice
// connection that keeps dropping and offers the built-in listening for a while.

import { Notifier } from '../../../core/stores';

export type EngineStatus =
  | { engine: 'connecting'; why?: undefined; kind?: undefined }
  | { engine: 'korvi'; why?: undefined; kind?: undefined }
  | { engine: 'built-in'; why: string; kind: string };

export const CONNECTING: EngineStatus = { engine: 'connecting' };

export function sameStatus(a: EngineStatus, b: EngineStatus): boolean {
  return a.engine === b.engine && a.why === b.why && a.kind === b.kind;
}

const SETUP_MISSING = "Korvi's listening isn't set up on this computer.";

const KIND_TEXTS: Record<string, string> = {
  permission: "Korvi's listening isn't allowed to use speech to text right now.",
  timeout: "Korvi's listening was too slow to answer.",
  no_key: SETUP_MISSING,
  status_failed: "Korvi couldn't ask for a listening session. Is the engine running?",
  auth_error: "The listening session couldn't be started (the session token was refused).",
  token: "The listening session couldn't be started (the session token was refused).",
  update_needed: 'This version of Korvi needs an update to use its own listening.',
  tls: "Listening can't make a secure connection on this computer.",
  expired: 'The listening session ended after 15 minutes.',
  refused: "The connection to Korvi's listening was refused.",
  connect: "The connection to Korvi's listening was refused.",
  unavailable: "Korvi's listening isn't available right now.",
};

/** The sentence for a listening failure kind (the server's reason for `unavailable_server`). */
export function kindText(kind: string, reason?: string | null): string {
  if (kind === 'unavailable_server') return reason?.trim() ? reason : SETUP_MISSING;
  return Object.hasOwn(KIND_TEXTS, kind) ? KIND_TEXTS[kind] : "Korvi's listening couldn't be reached.";
}

/** The sentence explaining a status (empty unless on the built-in engine). */
export function statusWhy(status: EngineStatus): string {
  return status.engine === 'built-in' ? kindText(status.kind, status.why) : '';
}

// ---- page-wide listening status ----

export type PageEngine = 'unknown' | 'korvi' | 'built-in';

export interface PageListening {
  engine: PageEngine;
  why: string;
}

export class ListeningStatusStore extends Notifier {
  private state: PageListening = { engine: 'unknown', why: '' };

  get(): PageListening {
    return this.state;
  }

  set(engine: PageEngine, why = ''): void {
    if (engine === this.state.engine && why === this.state.why) return;
    this.state = { engine, why };
    this.changed();
  }
}

let pageStatus: ListeningStatusStore | null = null;

/** The one listening status of this page (Talk bar and Settings read it). */
export function listeningStatus(): ListeningStatusStore {
  pageStatus ??= new ListeningStatusStore();
  return pageStatus;
}

// ---- texts ----

export interface VoiceEngineReport {
  listener?: { engine?: string; reason?: string | null } | null;
  speaker?: { ready?: boolean; label?: string | null; reason?: string | null } | null;
}

const BUILT_IN_LINE =
  "Listening with this computer's built-in recognition. It may mishear names more often. Korvi keeps trying to reconnect.";
export const BUILT_IN_FOR_NOW = "Using this computer's built-in listening for now. Korvi keeps trying to switch back.";
export const CHECKING_ENGINES = 'Checking which voice engines are in use…';

const trimReason = (r: string | null | undefined) => (r ?? '').replace(/[.\s]+$/, '');
const withReason = (reason: string | null | undefined) => {
  const r = trimReason(reason);
  return r ? `${BUILT_IN_LINE} (${r})` : BUILT_IN_LINE;
};
const reportSaysMac = (report: VoiceEngineReport | null) => report?.listener?.engine === 'mac';

export function statusLine(page: PageListening, report: VoiceEngineReport | null): string {
  if (page.engine === 'korvi') return "Listening: Korvi's own listening";
  if (page.engine === 'built-in') return withReason(page.why || report?.listener?.reason);
  if (reportSaysMac(report)) return withReason(report?.listener?.reason);
  return 'Listening: connecting…';
}

export function isBuiltInForNow(page: PageListening, report: VoiceEngineReport | null): boolean {
  return page.engine === 'built-in' || (page.engine !== 'korvi' && reportSaysMac(report));
}

export function shortLine(page: PageListening, report: VoiceEngineReport | null): string {
  return isBuiltInForNow(page, report) ? BUILT_IN_FOR_NOW : statusLine(page, report);
}

export function enginesLine(page: PageListening, report: VoiceEngineReport | null): string {
  if (!report) return CHECKING_ENGINES;
  const short = shortLine(page, report);
  const speaker = report.speaker?.ready ? (report.speaker.label ?? '') : 'nothing yet (answers stay in text)';
  return `${short.endsWith('.') ? short : `${short}.`} Speaking: ${speaker}.`;
}

export function listenerNote(page: PageListening, report: VoiceEngineReport | null): string | null {
  if (!report) return null;
  if (page.engine === 'built-in') {
    return "This computer's built-in recognition mishears names more often. Korvi keeps trying to switch back by itself.";
  }
  return reportSaysMac(report) ? (report.listener?.reason ?? null) || null : null;
}

export function speakerNote(report: VoiceEngineReport | null): string | null {
  if (!report || report.speaker?.ready) return null;
  return report.speaker?.reason || null;
}

// ---- connection tracker ----

const UNSTABLE_MS = 10_000;
const OFFER_WINDOW_MS = 5 * 60_000;
const OFFER_DROPS = 3;
const CLOSES_KEPT = 50;

export const UNSTABLE_LINE = 'The voice connection is unstable, reconnecting';
export const OFFER_TEXT =
  "The voice connection keeps dropping. Use this computer's built-in listening for now? Answers will stay as text until it's back.";

export type DropKind = 'listener' | 'speaker';

export class VoiceConnectionTracker extends Notifier {
  drops: { at: number; kind: DropKind }[] = [];
  openDrops = 0;
  lastEventAt: number | null = null;
  offered = false;
  offerPending = false;
  macForNow = false;
  closes: unknown[] = [];

  constructor(private readonly now: () => number = () => Date.now()) {
    super();
  }

  recordDrop(kind: DropKind): void {
    const at = this.now();
    this.drops.push({ at, kind });
    this.openDrops += 1;
    this.lastEventAt = at;
    if (!this.offered && !this.macForNow && this.drops.filter((d) => at - d.at <= OFFER_WINDOW_MS).length >= OFFER_DROPS) {
      this.offered = true;
      this.offerPending = true;
    }
    this.changed();
  }

  recordRecovered(): void {
    this.closeDrop();
  }

  recordGaveUp(): void {
    this.closeDrop();
  }

  private closeDrop(): void {
    this.openDrops = Math.max(0, this.openDrops - 1);
    this.lastEventAt = this.now();
    this.changed();
  }

  recordClose(info: unknown): void {
    this.closes.push(info);
    if (this.closes.length > CLOSES_KEPT) this.closes.splice(0, this.closes.length - CLOSES_KEPT);
  }

  line(): string | null {
    if (this.openDrops > 0) return UNSTABLE_LINE;
    if (this.lastEventAt !== null && this.now() - this.lastEventAt <= UNSTABLE_MS) return UNSTABLE_LINE;
    return null;
  }

  dismissOffer(): void {
    this.offerPending = false;
    this.changed();
  }

  acceptOffer(): void {
    this.offerPending = false;
    this.macForNow = true;
    this.changed();
  }

  backToKorvi(): void {
    this.macForNow = false;
    this.changed();
  }
}

let pageTracker: VoiceConnectionTracker | null = null;

export function voiceConnectionTracker(): VoiceConnectionTracker {
  pageTracker ??= new VoiceConnectionTracker();
  return pageTracker;
}
