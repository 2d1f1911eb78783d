// Error vocabulary shared by the request wrapper, the stream readers and the usage services.
// It holds the recent-error ring too, so that the wrapper can feed it without importing the
// usage module (which itself posts through the wrapper).

export const ENGINE_SENTENCE = "Korvi's engine didn't answer. It may still be starting up — try again in a moment.";
export const DEFAULT_FALLBACK = "That didn't work. Try again.";
export const SESSION_EXPIRED = 'Session expired';

const NETWORK_WORDS = /load failed|failed to fetch|networkerror|network connection was lost|could not connect/i;

/** True for the failure the platform reports when nothing answers at the other end. */
export function isNetworkError(err: unknown): boolean {
  return err instanceof TypeError && NETWORK_WORDS.test(err.message);
}

function itemText(item: unknown): string {
  if (item === null || typeof item !== 'object' || Array.isArray(item)) return String(item);
  const { loc, msg } = item as { loc?: unknown; msg?: unknown };
  if (typeof msg !== 'string') return JSON.stringify(item);
  const parts = Array.isArray(loc) ? loc.filter((p) => p !== 'body').map(String) : [];
  return parts.length ? `${parts.join('.')}: ${msg}` : msg;
}

/** The readable part of a backend error body: its `detail`, or the body itself when there is none. */
export function errorDetail(text: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text;
  }
  if (parsed === null || typeof parsed !== 'object' || !('detail' in parsed)) return text;
  const detail = (parsed as { detail: unknown }).detail;
  if (detail === undefined) return text;
  if (typeof detail === 'string') return detail;
  if (Array.isArray(detail)) return detail.map(itemText).join('; ');
  return JSON.stringify(detail);
}

/** A refused backend call keeps its status and parsed body for callers that read more than the text. */
export interface StatusError extends Error {
  status: number;
  body: unknown;
}

/** The failure of a backend call: the status number, ": " and the detail of the reply body. */
export function statusError(status: number, body: string): StatusError {
  let parsed: unknown = null;
  try {
    parsed = JSON.parse(body);
  } catch {
    // A body that isn't JSON has only its text, which the message carries.
  }
  const err = new Error(`${status}: ${errorDetail(body)}`);
  // Kept out of sight of code that compares or prints errors by their own fields.
  return Object.defineProperties(err, { status: { value: status }, body: { value: parsed } }) as StatusError;
}

/** The status and parsed body of a refused backend call, or null for any other failure. */
export function refusalOf(err: unknown): { status: number; body: unknown } | null {
  if (!(err instanceof Error) || typeof (err as Partial<StatusError>).status !== 'number') return null;
  const { status, body } = err as StatusError;
  return { status, body };
}

// Recent-error ring: the codes of the last errors the user was shown, for bug reports.
const RING_SIZE = 5;
const CODE_PATTERN = /^[a-z0-9][a-z0-9_.:-]{0,39}$/;
const ring: string[] = [];

function errorCode(err: unknown): string | null {
  if (!(err instanceof Error)) return null;
  if (isNetworkError(err)) return 'network';
  const m = /^(\d{3})[: ]/.exec(err.message);
  return m ? `http_${m[1]}` : null;
}

export function recordErrorCode(err: unknown): void {
  const code = errorCode(err);
  if (code === null || !CODE_PATTERN.test(code)) return;
  ring.push(code);
  if (ring.length > RING_SIZE) ring.splice(0, ring.length - RING_SIZE);
}

export function recentErrorCodes(): string[] {
  return [...ring];
}
