// The one way the page reaches native features. Every operation works in a plain browser too:
// outside the shell it falls back to a browser equivalent or to a neutral answer, and apart from
// moveToApplications nothing here throws to its caller.

import { hasShell, invoke, listen } from './native';
import { APP_VERSION } from './version';

export const PLATFORM = 'linux';
export const EDITION = 'commercial';
export const EDITION_LABEL = 'Customer';

export function isShell(): boolean {
  return hasShell();
}

export async function appVersion(): Promise<string> {
  return APP_VERSION;
}

/** Every feature of this build is switched on. */
export function featureOn(_name: string): boolean {
  return true;
}

/** Owner-edition behaviour is not offered in this build. */
export function isOwner(): boolean {
  return false;
}

function logLine(text: string): void {
  console.warn(`[korvi] ${text}`);
}

// Links may come from outside text (replies, cards, connector notices); only web and mail links may
// leave the page, so nothing can launch a local file or another URL handler.
const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The link as it will be opened, or null when its scheme may not leave the page. */
export function allowedLink(url: string): string | null {
  try {
    const parsed = new URL(url);
    return LINK_SCHEMES.has(parsed.protocol) ? parsed.href : null;
  } catch {
    return null;
  }
}

export async function openLink(link: string): Promise<void> {
  const url = allowedLink(link);
  if (url === null) {
    // Only the scheme is logged: the rest of a link may carry tokens.
    logLine(`refused to open a link with scheme ${JSON.stringify(link.split(':', 1)[0].slice(0, 32))}`);
    return;
  }
  if (isShell()) {
    try {
      await invoke('plugin:opener|open_url', { url });
    } catch (err) {
      logLine(`opening a link failed: ${String(err)}`);
    }
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}

export async function setWindowTheme(theme: 'dark' | 'light'): Promise<void> {
  if (!isShell()) return;
  try {
    await invoke('plugin:window|set_theme', { theme });
  } catch {
    // the page keeps its own theme even when the window frame cannot follow
  }
}

export async function notificationsAllowed(): Promise<boolean> {
  if (!isShell()) return false;
  try {
    if ((await invoke<boolean>('plugin:notification|is_permission_granted')) === true) return true;
    return (await invoke<string>('plugin:notification|request_permission')) === 'granted';
  } catch {
    return false;
  }
}

/** Shows a system notification; answers whether notifications are permitted. A click on one with
 * an `action` brings the window forward and hands the action back (`listenNotificationActions`). */
export async function notify(title: string, body: string, action?: unknown): Promise<boolean> {
  if (!(await notificationsAllowed())) return false;
  try {
    await invoke('plugin:notification|notify', action === undefined ? { title, body } : { title, body, action });
  } catch (err) {
    logLine(`notification failed: ${String(err)}`);
  }
  return true;
}

/** The current open-at-login state, or null when it cannot be known. */
export async function openAtLoginEnabled(): Promise<boolean | null> {
  if (!isShell()) return null;
  try {
    return (await invoke<boolean>('plugin:autostart|is_enabled')) === true;
  } catch {
    return null;
  }
}

/** Rejects with the desktop's own reason when it refuses, so the switch can say why. */
export async function setOpenAtLogin(on: boolean): Promise<void> {
  if (!isShell()) return;
  try {
    await invoke(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
  } catch (err) {
    throw err instanceof Error ? err : new Error(typeof err === 'string' ? err : '');
  }
}

export async function setKeepInMenuBar(enabled: boolean): Promise<void> {
  if (!isShell()) return;
  await invoke('set_keep_in_menu_bar', { enabled }).catch(() => {});
}

export async function installLocation(): Promise<string | null> {
  if (!isShell()) return null;
  try {
    const loc = await invoke<string | null>('install_location');
    return typeof loc === 'string' ? loc : null;
  } catch {
    return null;
  }
}

/** Throws the shell's error text; the app quits and reopens from Applications on success. */
export async function moveToApplications(): Promise<void> {
  await invoke('move_to_applications');
}

export function relaunchApp(): boolean {
  if (!isShell()) return false;
  // The shell restarts without answering, so the call is never awaited.
  void invoke('relaunch_app').catch(() => {});
  return true;
}

/** How the shell's watch over the engine stands: "stopped" once it gave up starting it again. */
export type EngineState = 'running' | 'restarting' | 'stopped';

/** The engine's state as the shell sees it; null outside the shell or when it can't tell. */
export async function engineState(): Promise<EngineState | null> {
  if (!isShell()) return null;
  try {
    const s = await invoke('engine_state');
    return s === 'running' || s === 'restarting' || s === 'stopped' ? s : null;
  } catch {
    return null;
  }
}

/** Asks the shell for a fresh engine with all its tries again; false outside the shell or on failure. */
export async function restartEngine(): Promise<boolean> {
  if (!isShell()) return false;
  try {
    await invoke('restart_engine');
    return true;
  } catch {
    return false;
  }
}

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return copyWithTextArea(text);
  }
}

function copyWithTextArea(text: string): boolean {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.cssText = 'position:fixed;top:0;left:0;opacity:0;pointer-events:none;';
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

export async function copyImage(url: string): Promise<boolean> {
  try {
    const res = await fetch(url);
    if (!res.ok) return false;
    const bitmap = await createImageBitmap(await res.blob());
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return false;
    ctx.drawImage(bitmap, 0, 0);
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!png) return false;
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    return true;
  } catch {
    return false;
  }
}

export type ShareResult = 'sheet' | 'copied' | 'failed';

export async function shareItems(
  text: string,
  files: string[] = [],
  point: { x?: number; y?: number } = {},
): Promise<ShareResult> {
  if (isShell()) {
    try {
      await invoke('share_items', { text, files, x: point.x ?? 0, y: point.y ?? 0 });
      return 'sheet';
    } catch (err) {
      logLine(`share sheet failed: ${String(err)}`);
    }
  }
  if (typeof navigator.share === 'function') {
    try {
      await navigator.share({ text });
      return 'sheet';
    } catch (err) {
      // The user closing the sheet is an answer, not a failure.
      if (err instanceof DOMException && err.name === 'AbortError') return 'sheet';
    }
  }
  return (await copyText(text)) ? 'copied' : 'failed';
}

// ---- device location ----

export interface PagePosition {
  coords: { latitude: number; longitude: number };
}
export interface PagePositionError {
  code: 1 | 2 | 3;
}
export interface LocationProvider {
  getCurrentPosition(success: (pos: PagePosition) => void, failure: (err: PagePositionError) => void): void;
}

/** Geolocation-style codes: 1 permission denied, 2 position unavailable, 3 timeout. */
export function locationErrorCode(word: string): 1 | 2 | 3 {
  if (word === 'denied' || word === 'restricted' || word === 'services_off') return 1;
  if (word === 'timeout') return 3;
  return 2;
}

function isPosition(v: unknown): v is { latitude: number; longitude: number } {
  if (!v || typeof v !== 'object') return false;
  const p = v as Record<string, unknown>;
  return typeof p.latitude === 'number' && typeof p.longitude === 'number';
}

/** Inside the shell, positions come from the native command; outside, callers use the browser's geolocation. */
export function locationProvider(): LocationProvider | null {
  if (!isShell()) return null;
  return {
    getCurrentPosition(success, failure) {
      invoke('native_location').then(
        (pos) => {
          if (isPosition(pos)) success({ coords: { latitude: pos.latitude, longitude: pos.longitude } });
          else failure({ code: locationErrorCode('unavailable') });
        },
        (err: unknown) => failure({ code: locationErrorCode(typeof err === 'string' ? err : 'unavailable') }),
      );
    },
  };
}

// ---- pasteboard files ----

export interface ClipboardFile {
  name: string;
  mime: string;
  data_base64: string;
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

function decodeBase64(data: string): Uint8Array<ArrayBuffer> | null {
  if (!BASE64.test(data)) return null;
  const bin = atob(data);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

/** Turns the shell's records into files, in order; records without a name or with bad Base64 are skipped. */
export function decodeClipboardFiles(records: unknown): File[] {
  if (!Array.isArray(records)) return [];
  const files: File[] = [];
  for (const rec of records as Partial<ClipboardFile>[]) {
    if (!rec || typeof rec.name !== 'string' || rec.name === '') continue;
    const bytes = decodeBase64(typeof rec.data_base64 === 'string' ? rec.data_base64 : '');
    if (!bytes) continue;
    const type = typeof rec.mime === 'string' && rec.mime !== '' ? rec.mime : 'application/octet-stream';
    files.push(new File([bytes], rec.name, { type }));
  }
  return files;
}

export async function clipboardFiles(): Promise<File[]> {
  if (!isShell()) return [];
  try {
    return decodeClipboardFiles(await invoke('clipboard_files'));
  } catch {
    return [];
  }
}

// ---- shell events ----

/** Starts listening at once; the returned function stops, also before listening was set up. */
function listenShell(event: string, onEvent: (payload: unknown) => void, afterListen?: () => void): () => void {
  if (!isShell()) return () => {};
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen<unknown>(event, (payload) => {
    if (!stopped) onEvent(payload);
  }).then(
    (un) => {
      if (stopped) return un();
      unlisten = un;
      afterListen?.();
    },
    (err: unknown) => logLine(`listening to ${event} failed: ${String(err)}`),
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** Delivers each `korvi-deep-link`, and once a link that arrived before the page was listening. */
export function listenDeepLinks(handler: (link: string) => void): () => void {
  let stopped = false;
  // A link that lands just as listening starts is both pending and announced; deliver it once.
  let takenAtStart: string | null = null;
  const stop = listenShell(
    'korvi-deep-link',
    (payload) => {
      // Taking the link clears the shell's pending copy so it is not delivered again at the next start.
      void invoke('take_deep_link').catch(() => {});
      if (typeof payload !== 'string') return;
      if (payload === takenAtStart) {
        takenAtStart = null;
        return;
      }
      handler(payload);
    },
    () => {
      invoke<string | null>('take_deep_link').then(
        (link) => {
          if (stopped || typeof link !== 'string' || link === '') return;
          takenAtStart = link;
          handler(link);
        },
        () => {},
      );
    },
  );
  return () => {
    stopped = true;
    stop();
  };
}

/** What the shell tells of a download: the same id for every report of one file. */
export interface DownloadNews {
  id: string;
  name: string;
  /** 0 to 1. */
  progress: number;
  state: 'started' | 'progress' | 'done' | 'failed';
}

const DOWNLOAD_STATES = new Set(['started', 'progress', 'done', 'failed']);

/** Downloads the window saves into the download folder, as they start, move on and end. */
export function listenDownloads(handler: (news: DownloadNews) => void): () => void {
  return listenShell('korvi-download', (p) => {
    const n = (p ?? {}) as Partial<Record<keyof DownloadNews, unknown>>;
    if (typeof n.id !== 'string' || typeof n.name !== 'string' || typeof n.state !== 'string' || !DOWNLOAD_STATES.has(n.state)) return;
    const progress = typeof n.progress === 'number' && Number.isFinite(n.progress) ? Math.min(1, Math.max(0, n.progress)) : 0;
    handler({ id: n.id, name: n.name, progress, state: n.state as DownloadNews['state'] });
  });
}

/** The action of each desktop notification the user clicks. */
export function listenNotificationActions(handler: (action: unknown) => void): () => void {
  return listenShell('korvi-notification-action', handler);
}

export function listenSignedIn(handler: () => void): () => void {
  return listenShell('korvi-signed-in', () => handler());
}

const IMPORT_TOKEN = /^[A-Za-z0-9_-]{8,32}$/;

/** The import token of a `korvi://import?token=` link, or null for any other link. */
export function importLinkToken(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== 'korvi:' || url.host !== 'import') return null;
  const token = url.searchParams.get('token');
  return token !== null && IMPORT_TOKEN.test(token) ? token : null;
}
