// The one client for the local backend: base URL, session token, bearer header, error sentences,
// the retry of a read while the backend starts, session expiry, uploads and media URLs.

import {
  DEFAULT_FALLBACK,
  ENGINE_SENTENCE,
  SESSION_EXPIRED,
  isNetworkError,
  recordErrorCode,
  statusError,
} from './apiErrors';
import { readStorage, removeStorage, writeStorage } from './pageStorage';

export { errorDetail, isNetworkError, refusalOf } from './apiErrors';

const TOKEN_KEY = 'korvi-auth-token';
const BASE_OVERRIDE_KEY = 'brenn-api-url';
const DESKTOP_BASE = 'http://127.0.0.1:8000';
const RETRY_DELAY_MS = 400;
const MEDIA_REFRESH_MS = 1_800_000;

function computeBase(): string {
  const override = readStorage(BASE_OVERRIDE_KEY);
  if (override) return override;
  // In the desktop window the page comes from the window framework's own scheme, not http (and
  // the build's render of the first screens has no window at all).
  return typeof window !== 'undefined' && window.location.protocol.startsWith('http') ? '' : DESKTOP_BASE;
}

export const apiBase: string = computeBase();

let mediaToken = '';
let refreshInstalled = false;

/** Seam for the page reload on session expiry (the platform's reload cannot be observed in tests). */
export const sessionHooks = {
  reload(): void {
    window.location.reload();
  },
};

export function getAuthToken(): string | null {
  return readStorage(TOKEN_KEY) || null;
}

/** A failed write leaves the user signed out on the next load; nothing else to do. */
export function setAuthToken(token: string): void {
  writeStorage(TOKEN_KEY, token);
}

export function clearAuthToken(): void {
  mediaToken = '';
  removeStorage(TOKEN_KEY);
}

/**
 * Ends the session when `token` (the one a failed request carried) is still the current one, so
 * that a late 401 from before a new sign-in cannot sign the user out again.
 */
export function expireSession(token: string | null | undefined): boolean {
  if (!token || token !== getAuthToken()) return false;
  clearAuthToken();
  return true;
}

/** Expires the session for `token`, reloads when it was current, and returns the failure to throw. */
export function sessionExpired(token: string | null | undefined): Error {
  if (expireSession(token)) sessionHooks.reload();
  return new Error(SESSION_EXPIRED);
}

/** Headers with the bearer token added when one is held; returns the token it used. */
export function authHeaders(init?: HeadersInit): { headers: Headers; token: string | null } {
  const headers = new Headers(init);
  const token = getAuthToken();
  if (token && !headers.has('Authorization')) {
    headers.set('Authorization', `Bearer ${token}`);
    return { headers, token };
  }
  return { headers, token: null };
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function request<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const { headers, token } = authHeaders(options.headers);
  if (!(options.body instanceof FormData) && !headers.has('Content-Type')) {
    headers.set('Content-Type', 'application/json');
  }
  const url = apiBase + path;
  const init: RequestInit = { ...options, headers };
  let res: Response;
  try {
    res = await fetch(url, init);
  } catch (err) {
    if (!isNetworkError(err)) throw err;
    if ((options.method ?? 'GET').toUpperCase() !== 'GET') throw new Error(ENGINE_SENTENCE);
    await wait(RETRY_DELAY_MS);
    try {
      res = await fetch(url, init);
    } catch {
      throw new Error(ENGINE_SENTENCE);
    }
  }
  if (res.status === 401 && !path.startsWith('/v1/auth/')) throw sessionExpired(token);
  if (!res.ok) throw statusError(res.status, await res.text());
  if (res.status === 204) return undefined as T;
  return (await res.json()) as T;
}

/** The sentence to show for a failure: no status number, network failures as the engine sentence. */
export function errorText(err: unknown, fallback: string = DEFAULT_FALLBACK): string {
  recordErrorCode(err);
  if (isNetworkError(err)) return ENGINE_SENTENCE;
  if (!(err instanceof Error) || !err.message) return fallback;
  const text = err.message.replace(/^\d{3}: /, '').trim();
  const lower = text.toLowerCase();
  if (lower === 'load failed' || lower === 'failed to fetch') return ENGINE_SENTENCE;
  return text || fallback;
}

export function uploadWithProgress<T = unknown>(
  path: string,
  form: FormData,
  onProgress?: (fraction: number) => void,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', apiBase + path);
    const token = getAuthToken();
    if (token) xhr.setRequestHeader('Authorization', `Bearer ${token}`);
    xhr.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress?.(e.loaded / e.total);
    };
    xhr.onload = () => {
      if (xhr.status === 401) return reject(sessionExpired(token));
      if (xhr.status < 200 || xhr.status > 299) return reject(statusError(xhr.status, xhr.responseText));
      try {
        resolve(JSON.parse(xhr.responseText) as T);
      } catch {
        reject(new Error('The server sent an unexpected reply.'));
      }
    };
    // Nothing here aborts the upload; an abort by the platform is treated as an interruption
    // rather than leaving the caller waiting forever.
    xhr.onerror = xhr.onabort = () =>
      reject(new Error('The upload was interrupted. Check that Korvi is running and try again.'));
    xhr.send(form);
  });
}

// Media URLs: stored files are loaded by plain URL, so they carry the short-lived media token.

export type MediaKind = 'uploads' | 'artifacts';

export function withMediaToken(url: string): string {
  return mediaToken ? `${url}?mt=${encodeURIComponent(mediaToken)}` : url;
}

function mediaUrlOf(kind: MediaKind, segments: string[]): string {
  return withMediaToken(`${apiBase}/${kind}/${segments.map(encodeURIComponent).join('/')}`);
}

export function mediaUrl(kind: MediaKind, path: string): string {
  return mediaUrlOf(kind, path.split('/'));
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** Media URL for a path such as "/uploads/a%20b.png"; already-encoded segments are not encoded twice. */
export function mediaUrlFromPath(path: string): string {
  const [first, ...rest] = path.replace(/^\//, '').split('/');
  return mediaUrlOf(first === 'artifacts' ? 'artifacts' : 'uploads', rest.map(decodeSegment));
}

const FILM_FILE = /^\/v1\/files\/([A-Za-z0-9_-]{1,80})\/(image|video|thumbnail|download|audio)$/;

export function cloudFilmFileUrl(path: string): string | null {
  const m = FILM_FILE.exec(path);
  return m ? withMediaToken(`${apiBase}/v1/cloud-films-file/${m[1]}/${m[2]}`) : null;
}

export async function refreshMediaToken(): Promise<void> {
  const session = getAuthToken();
  if (!session) {
    mediaToken = '';
    return;
  }
  try {
    const reply = await request<{ token?: unknown } | null>('/v1/media/token');
    // A reply for a session that ended (or changed) meanwhile must not be used.
    if (getAuthToken() !== session) return;
    mediaToken = typeof reply?.token === 'string' ? reply.token : '';
  } catch {
    // keep the old media token
  }
}

/** Installs, once per page, the 30-minute media-token refresh and the refresh on window focus. */
export function startMediaTokenRefresh(): void {
  if (refreshInstalled) return;
  refreshInstalled = true;
  setInterval(() => void refreshMediaToken(), MEDIA_REFRESH_MS);
  window.addEventListener('focus', () => void refreshMediaToken());
}

// Requests that do not go through `request`: they read raw bodies or must survive page unload.
// Each adds the bearer header when a token is held; none retries.

function rawGet(path: string): Promise<Response> {
  return fetch(apiBase + path, { headers: authHeaders().headers });
}

export async function profilePhotoBlob(size: number | string): Promise<Blob> {
  const res = await rawGet(`/v1/profile-photo?size=${encodeURIComponent(String(size))}`);
  if (!res.ok) throw new Error('No profile photo yet.');
  return res.blob();
}

export async function diagnosticsReport(run: string | number): Promise<string> {
  const res = await rawGet(`/v1/diagnostics/runs/${encodeURIComponent(String(run))}/report`);
  const text = await res.text();
  if (!res.ok) throw statusError(res.status, text);
  return text;
}

/** A task screenshot as a local object URL; the caller revokes it when done. */
export async function taskShot(task: string | number, name: string): Promise<string> {
  const res = await rawGet(`/v1/tasks/${encodeURIComponent(String(task))}/shots/${encodeURIComponent(name)}`);
  if (!res.ok) throw new Error(String(res.status));
  return URL.createObjectURL(await res.blob());
}

/** Deletes a private chat as the page goes away; keep-alive lets the request outlive the page. */
export function leavePrivateChat(conversation: string): void {
  fetch(`${apiBase}/v1/conversations/${encodeURIComponent(conversation)}`, {
    method: 'DELETE',
    headers: authHeaders().headers,
    keepalive: true,
  }).catch(() => {});
}
