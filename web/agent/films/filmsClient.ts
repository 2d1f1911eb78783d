// The one way the films studio reaches the cloud service: every call goes through the API table's
// films operation, and the studio's {status, data} envelope becomes a value or a films error.

import { cloudFilmFileUrl } from '../../core/api';
import type { Film, FilmsStatus } from './types';

export class FilmsError extends Error {
  constructor(
    message: string,
    readonly kind: string,
    readonly status: number,
  ) {
    super(message);
  }
}

export type FilmsCall = (method: string, subPath: string, body?: unknown) => Promise<unknown>;

function unwrap(reply: unknown): unknown {
  const env = (reply ?? {}) as { status?: unknown; data?: unknown };
  const status = typeof env.status === 'number' ? env.status : 200;
  if (status >= 400) {
    const data = (env.data ?? {}) as { detail?: unknown; kind?: unknown };
    throw new FilmsError(typeof data.detail === 'string' ? data.detail : '', typeof data.kind === 'string' ? data.kind : '', status);
  }
  return env.data;
}

export function isFilm(v: unknown): v is Film {
  return typeof v === 'object' && v !== null && typeof (v as Film).id === 'string' && typeof (v as Film).stage === 'string';
}

export interface FilmsClient {
  status(): Promise<FilmsStatus>;
  list(): Promise<Film[]>;
  get(id: string): Promise<Film>;
  start(body: { brief: string; seconds: number; aspect_ratio: string }): Promise<Film>;
  send(id: string, method: string, subPath: string, body?: unknown): Promise<unknown>;
  media(path: unknown): string | null;
}

export function filmsClient(call: FilmsCall): FilmsClient {
  const go = async (method: string, sub: string, body?: unknown) => unwrap(await call(method, sub, body));
  const one = (id: string) => `/${encodeURIComponent(id)}`;
  return {
    status: async () => ((await go('GET', '/status')) ?? {}) as FilmsStatus,
    list: async () => {
      const films = ((await go('GET', '')) as { films?: unknown } | undefined)?.films;
      return Array.isArray(films) ? films.filter(isFilm) : [];
    },
    get: async (id) => (await go('GET', one(id))) as Film,
    start: async (body) => (await go('POST', '', body)) as Film,
    send: (id, method, subPath, body) => go(method, one(id) + subPath, method === 'DELETE' ? undefined : (body ?? {})),
    media: (path) => (typeof path === 'string' ? cloudFilmFileUrl(path) : null),
  };
}
