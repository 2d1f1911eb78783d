// Wire helpers for the operation table: paths, queries and JSON bodies, one line per operation.

import { request } from '../api';

/** A path parameter: an id, a name or a fixed word. */
export type Id = string | number;
/** A body the caller builds: sent as it is. */
export type Fields = object;

const enc = (v: Id): string => encodeURIComponent(String(v));

/**
 * Path template whose parameters are always percent-encoded, so that an id (which may come from
 * model or outside text in a card) can never step into another path of the backend.
 */
export function p(strings: TemplateStringsArray, ...params: Id[]): string {
  return strings.reduce((out, s, i) => out + s + (i < params.length ? enc(params[i]) : ''), '');
}

/** An optional value counts as given unless it is missing, null or empty. */
export function given(v: unknown): boolean {
  return v !== undefined && v !== null && v !== '';
}

/** "true" when asked, else nothing (so the member is left out of the query). */
export const flag = (on: boolean | undefined): string | undefined => (on ? 'true' : undefined);

/**
 * The query "?a=1&b=2": every `always` member, then the given `optional` members, in order, values
 * percent-encoded; "" when there is nothing to send.
 */
export function q(always: Record<string, unknown>, optional: Record<string, unknown> = {}): string {
  const pairs = [...Object.entries(always), ...Object.entries(optional).filter(([, v]) => given(v))];
  const parts = pairs.map(([k, v]) => `${k}=${encodeURIComponent(String(v ?? ''))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

/** A read; `signal` cancels it (the promise then rejects with the fetch's abort error). */
export const get = (path: string, signal?: AbortSignal): Promise<unknown> => request(path, signal ? { signal } : {});

export function send(method: string, path: string, body?: unknown): Promise<unknown> {
  return request(path, body === undefined ? { method } : { method, body: JSON.stringify(body) });
}

export const post = (path: string, body?: unknown) => send('POST', path, body);
export const put = (path: string, body?: unknown) => send('PUT', path, body);
export const patch = (path: string, body?: unknown) => send('PATCH', path, body);
export const del = (path: string) => send('DELETE', path);

/** A multipart request through the wrapper (the platform sets the content type). */
export function sendForm(method: string, path: string, form: FormData): Promise<unknown> {
  return request(path, { method, body: form });
}

/** Form data from name and value pairs, in order. */
export function formOf(...fields: [string, string | Blob, string?][]): FormData {
  const form = new FormData();
  for (const [name, value, fileName] of fields) {
    if (typeof value === 'string') form.append(name, value);
    else if (fileName === undefined) form.append(name, value);
    else form.append(name, value, fileName);
  }
  return form;
}
