// The trading pack's one client: named operations under /v1/trader, each failing with a
// `TraderError`. It sits in the main bundle so the lazily loaded trading chunks share it.

import { request } from '../../../core/api';
import { track } from '../../../core/usage';
import { toTraderError } from './errors';

export type Market = 'spot' | 'perp';
type Query = [string, unknown][];

const PREFIX = '/v1/trader';
const enc = (v: string | number) => encodeURIComponent(String(v));

/** "?a=1&b=2" from the given values in order; null, missing and empty values are left out. */
export function traderQuery(pairs: Query): string {
  const kept = pairs.filter(([, v]) => v !== null && v !== undefined && v !== '');
  return kept.length ? `?${kept.map(([k, v]) => `${k}=${encodeURIComponent(String(v))}`).join('&')}` : '';
}

async function call<T>(method: string, path: string, body?: unknown): Promise<T> {
  try {
    const init: RequestInit = body === undefined ? { method } : { method, body: JSON.stringify(body) };
    return await request<T>(PREFIX + path, init);
  } catch (err) {
    throw toTraderError(err);
  }
}

const get = <T = unknown>(path: string) => call<T>('GET', path);
const post = <T = unknown>(path: string, body?: unknown) => call<T>('POST', path, body);
const put = <T = unknown>(path: string, body?: unknown) => call<T>('PUT', path, body);
const del = <T = unknown>(path: string) => call<T>('DELETE', path);

const used = (what: string, screen: string) => track('pack.trader', { what, screen });

export interface SetupFilters {
  market?: string | null;
  timeframe?: string | null;
  type?: string | null;
  status?: string | null;
  include_dismissed?: boolean | null;
}

export const TraderApiClient = {
  seen: () => post('/seen'),
  prefs: <T = unknown>() => get<T>('/prefs'),
  setWatchNotify: (on: boolean) => put('/prefs', { watch_notify: on }),
  savePanes: (flags: Record<string, boolean>) => put('/panes', { panes: flags }),
  series: <T = unknown>(symbol: string, market: Market, timeframe: string, limit = 1500) =>
    get<T>(`/series${traderQuery([['symbol', symbol], ['kind', market], ['timeframe', timeframe], ['limit', limit]])}`),
  drawings: <T = unknown>(symbol: string, market: Market) => get<T>(`/drawings${traderQuery([['symbol', symbol], ['market', market]])}`),
  saveDrawings: (symbol: string, market: Market, drawings: unknown[]) => put('/drawings', { symbol, market, drawings }),
  markets: <T = unknown>() => get<T>('/markets'),
  candles: <T = unknown>(symbol: string, market: Market, timeframe: string, before?: number | null, limit = 1500) =>
    get<T>(`/candles${traderQuery([['symbol', symbol], ['kind', market], ['timeframe', timeframe], ['before', before], ['limit', limit]])}`),
  levels: <T = unknown>(symbol: string, market: Market, timeframe: string) =>
    get<T>(`/levels${traderQuery([['symbol', symbol], ['kind', market], ['timeframe', timeframe]])}`),
  setups: <T = unknown>(f: SetupFilters = {}) =>
    get<T>(
      `/setups${traderQuery([['market', f.market], ['timeframe', f.timeframe], ['type', f.type], ['status', f.status], ['include_dismissed', f.include_dismissed]])}`,
    ),
  setup: <T = unknown>(id: string) => {
    used('read_viewed', 'feed');
    return get<T>(`/setups/${enc(id)}`);
  },
  dismiss: <T = unknown>(id: string, on = true) => post<T>(`/setups/${enc(id)}/dismiss?on=${on}`),
  dismissed: <T = unknown>() => get<T>('/dismissed'),
  restore: (entry: string) => post(`/dismissed/${enc(entry)}/restore`),
  watchChecked: (symbol: string, on: boolean) => post(`/watchlist/${enc(symbol)}/checked?on=${on}`),
  record: <T = unknown>(group = 'setup_type') => get<T>(`/record${traderQuery([['group', group]])}`),
  watchlist: <T = unknown>() => get<T>('/watchlist'),
  watch: <T = unknown>(symbol: string) => post<T>('/watchlist', { symbol }),
  unwatch: (symbol: string) => del(`/watchlist/${enc(symbol)}`),
  tvWatchlists: <T = unknown>() => get<T>('/watchlist/tradingview'),
  importBases: <T = unknown>(bases: string[]) => post<T>('/watchlist/import', { bases }),
  tvAlert: <T = unknown>(req: { symbol: string; market: Market; price: number; condition: string; message: string; confirm: boolean }) =>
    post<T>('/tradingview-alert', req),
  userAlerts: <T = unknown>() => get<T>('/user-alerts'),
  saveUserAlert: (alert: { id?: string | number | null } & Record<string, unknown>) => {
    if (alert.id === undefined || alert.id === null || alert.id === '') {
      used('alert_created', 'alerts');
      return post('/user-alerts', alert);
    }
    return put(`/user-alerts/${alert.id}`, alert);
  },
  deleteUserAlert: (id: string | number) => del(`/user-alerts/${id}`),
  analysts: <T = unknown>() => get<T>('/analysts'),
  addAnalyst: (req: { handle: string; markets: string[]; styles: string[]; trust: unknown }) => {
    used('analyst_added', 'analysts');
    return post('/analysts', req);
  },
  updateAnalyst: (id: string | number, change: Record<string, unknown>) => put(`/analysts/${id}`, change),
  removeAnalyst: (id: string | number) => del(`/analysts/${id}`),
  analystView: <T = unknown>(symbol: string, market: Market, timeframe: string) =>
    get<T>(`/analysts/view${traderQuery([['symbol', symbol], ['market', market], ['timeframe', timeframe]])}`),
  readAnalysts: (id: string | number | null) => post('/analysts/read', { analyst_id: id }),
  analystCalls: <T = unknown>(id: string | number, includeUnclear = true) =>
    get<T>(`/analysts/${id}/calls${traderQuery([['include_unclear', includeUnclear]])}`),
  briefTemplate: <T = unknown>() => post<T>('/brief-template'),
};

export type TraderApi = typeof TraderApiClient;
