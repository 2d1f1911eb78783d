// What the bell's small chart shows for an entry: a chart read by its id, or a user alert drawn as
// a one-day line at its level on an hourly chart.

import type { Market } from '../client/TraderApiClient';
import { DRAWINGS_SCHEMA, type DrawingObject } from '../drawings/objects';
import type { ChartRead } from '../cache/snapshot';

export const DAY_MS = 86_400_000;

/** The snapshot key of an entry's picture, or null when the entry has none. */
export function thumbKey(data: Record<string, unknown> | null | undefined): string | null {
  if (!data) return null;
  if (typeof data.setup_id === 'string' && data.setup_id !== '') return data.setup_id;
  if (typeof data.user_alert_id === 'string' && typeof data.symbol === 'string') {
    const id = data.alert_id ?? data.user_alert_id;
    return `ua-${String(id)}`;
  }
  return null;
}

/** The read to draw for a user alert's entry. */
export function userAlertRead(key: string, data: Record<string, unknown>, now = Date.now()): ChartRead {
  const values = (data.values && typeof data.values === 'object' ? data.values : {}) as Record<string, unknown>;
  const t = typeof values.at === 'number' ? values.at : now;
  const raw = values.level ?? values.price;
  const p = typeof raw === 'number' ? raw : null;
  const tf = typeof data.timeframe === 'string' ? data.timeframe : '15m';
  const objects: DrawingObject[] =
    p === null
      ? []
      : [
          {
            id: 'lvl',
            type: 'line',
            role: 'user',
            points: [
              [t - DAY_MS, p],
              [t, p],
            ],
            extend: 'both',
          },
        ];
  return {
    id: key,
    symbol: String(data.symbol),
    market: (typeof data.market === 'string' ? data.market : 'perp') as Market,
    timeframe: tf === '15m' ? '1h' : tf,
    detected_at: t,
    drawings: { schema: DRAWINGS_SCHEMA, objects },
  };
}
