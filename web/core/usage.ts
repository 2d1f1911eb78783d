// Page-wide usage services: the batched usage-event queue, the recent-error ring (kept beside the
// error helpers so the request wrapper can feed it) and the screen tracker for bug reports.

import { api } from './apiTable';
import { currentTheme } from './stores';
import { APP_VERSION } from './version';

export { recentErrorCodes, recordErrorCode } from './apiErrors';

export type UsageProps = Record<string, string | number | boolean>;

export interface UsageEvent {
  name: string;
  props: UsageProps;
}

const FLUSH_DELAY_MS = 1500;
const BATCH = 50;

let queue: UsageEvent[] = [];
let flushTimer: ReturnType<typeof setTimeout> | null = null;
let privateUsage = false;

/** Queues a usage event; dropped while a private chat is open unless `evenInPrivate`. */
export function track(name: string, props: UsageProps = {}, options: { evenInPrivate?: boolean } = {}): void {
  if (privateUsage && options.evenInPrivate !== true) return;
  queue.push({ name, props });
  if (flushTimer === null) flushTimer = setTimeout(flushUsage, FLUSH_DELAY_MS);
}

/** Sends the oldest queued events (at most 50) now; the rest wait for the next `track`. */
export function flushUsage(): void {
  if (flushTimer !== null) clearTimeout(flushTimer);
  flushTimer = null;
  const events = queue.slice(0, BATCH);
  queue = queue.slice(BATCH);
  if (events.length) api.usageEvents(events).catch(() => {});
}

export function setPrivateUsage(on: boolean): void {
  privateUsage = on;
  if (on) {
    queue = [];
    if (flushTimer !== null) clearTimeout(flushTimer);
    flushTimer = null;
  }
}

/** The props of `app.launch`: the theme by its shown name, and the version only in its plain form. */
export function launchProps(theme: 'dark' | 'light', version: string): UsageProps {
  return { theme: theme === 'light' ? 'day' : 'night', ...(/^\d+\.\d+\.\d+$/.test(version) ? { version } : {}) };
}

/** `app.launch` with the theme on screen and this build's version. */
export function trackLaunch(): void {
  track('app.launch', launchProps(currentTheme(), APP_VERSION));
}

const ERROR_EVERY_MS = 60_000;

/** Reports uncaught page errors and unhandled rejections as `app.error`, at most once a minute. */
export function watchPageErrors(target: EventTarget = window): () => void {
  let last = -Infinity;
  const on = () => {
    const now = Date.now();
    if (now - last < ERROR_EVERY_MS) return;
    last = now;
    track('app.error', { area: 'app', code: 'script_error' });
  };
  target.addEventListener('error', on);
  target.addEventListener('unhandledrejection', on);
  return () => {
    target.removeEventListener('error', on);
    target.removeEventListener('unhandledrejection', on);
  };
}

// Buckets keep durations and reasons coarse: usage events never carry raw text.

export function secondsBucket(seconds: number): string {
  if (seconds < 1) return 'under_1s';
  if (seconds < 2) return '1_2s';
  if (seconds < 3) return '2_3s';
  if (seconds < 5) return '3_5s';
  if (seconds < 10) return '5_10s';
  return 'over_10s';
}

export function talkLengthBucket(seconds: number): string {
  if (seconds < 30) return 'under_30s';
  if (seconds < 120) return '30s_2m';
  if (seconds < 300) return '2_5m';
  if (seconds < 900) return '5_15m';
  return 'over_15m';
}

export function reasonSlug(text: string | null | undefined): string {
  const slug = (text ?? 'other')
    .toLowerCase()
    .replace(/[^a-z0-9_]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .slice(0, 40);
  return slug || 'other';
}

// Screen tracker.

const SCREEN_PATTERN = /^[a-z0-9][a-z0-9_:-]{0,29}$/;
let currentScreen = 'chat';
let snapshot: string | null = null;

/** Stores the screen id; the account tab is skipped so a report names where the user came from. */
export function setCurrentScreen(id: string): void {
  if (SCREEN_PATTERN.test(id) && id !== 'settings-account') currentScreen = id;
}

// What is open on the main screen, in the order it names the screen: a settings tab, else the
// memory dialog, else the skills library, else the chat.
const open: { settings: string | null; memory: boolean; skills: boolean } = { settings: null, memory: false, skills: false };

function reportOpen(): void {
  setCurrentScreen(open.settings !== null ? `settings-${open.settings}` : open.memory ? 'memory' : open.skills ? 'skills' : 'chat');
}

/** The settings dialog's tab while it is open; null once it closed. */
export function reportSettingsTab(tab: string | null): void {
  open.settings = tab;
  reportOpen();
}

/** The memory dialog or the skills library opened or closed. */
export function reportDialogOpen(dialog: 'memory' | 'skills', isOpen: boolean): void {
  open[dialog] = isOpen;
  reportOpen();
}

export function snapshotScreen(): string {
  snapshot = currentScreen;
  return snapshot;
}

export function screenForReport(): string {
  return snapshot ?? currentScreen;
}

export function releaseScreenSnapshot(): void {
  snapshot = null;
}

// Bug-report rows.

export interface ReportRow {
  label: string;
  value: string;
}

const APP_NAMES: Record<string, string> = { linux: 'Linux app', mac: 'Mac app', web: 'Web' };

const REPORT_ROWS: [key: string, label: string, show: (v: unknown) => string][] = [
  ['app', 'App', (v) => APP_NAMES[String(v)] ?? String(v)],
  ['version', 'Version', String],
  ['system', 'System', String],
  ['talk_mode', 'Talk mode', String],
  ['screen', 'Screen open', String],
  ['error_codes', 'Recent error codes', (v) => (Array.isArray(v) ? v.join(', ') || 'none' : String(v))],
  ['time', 'Time', String],
];

export function bugReportContext(record: Record<string, unknown>): ReportRow[] {
  return REPORT_ROWS.filter(([key]) => key in record && record[key] !== undefined).map(([key, label, show]) => ({
    label,
    value: show(record[key]),
  }));
}
