// The user's own drawings on a chart: levels, trendlines and one plan box per symbol. Saved as
// plain records per symbol and market, drawn as drawing objects of the role `user`.

import type { Market } from '../client/TraderApiClient';
import type { DrawingObject } from '../drawings/objects';
import { onTick } from '../chart/format';

export interface LevelRecord {
  id: string;
  kind: 'level';
  price: number;
  t: number;
  note?: string;
}

export interface TrendRecord {
  id: string;
  kind: 'trend';
  t1: number;
  p1: number;
  t2: number;
  p2: number;
  note?: string;
}

export interface PositionRecord {
  id: string;
  kind: 'position';
  t: number;
  entry: number;
  stop: number;
  targets: number[];
}

export type UserRecord = LevelRecord | TrendRecord | PositionRecord;

export interface Plan {
  entry: number;
  stop: number;
  targets: number[];
  direction: 'long' | 'short';
  market: Market;
  decimals: number;
  rr: number;
  label: string;
}

let counter = 0;

/** "lvl-…", "tl-…" or "pos-…": the time in base 36 and a per-page counter. */
export function newId(prefix: 'lvl' | 'tl' | 'pos', now = Date.now()): string {
  counter += 1;
  return `${prefix}-${now.toString(36)}-${counter.toString(36)}`;
}

export function rewardToRisk(entry: number, stop: number, targets: readonly number[]): number {
  const risk = Math.abs(entry - stop);
  if (risk === 0 || targets.length === 0) return 0;
  return Math.abs(targets[0] - entry) / risk;
}

const isLong = (p: PositionRecord) => p.stop < p.entry;

/** Drawing objects of the records on a chart with the given bar length and decimals. */
export function toObjects(records: readonly UserRecord[], stepMs: number, decimals: number): DrawingObject[] {
  return records.map((r) => {
    if (r.kind === 'level') {
      return {
        id: r.id,
        type: 'line',
        role: 'user',
        points: [
          [r.t, r.price],
          [r.t + stepMs, r.price],
        ],
        extend: 'both',
        label: `${r.note || 'My level'} ${r.price.toFixed(decimals)}`,
      };
    }
    if (r.kind === 'trend') {
      return {
        id: r.id,
        type: 'line',
        role: 'user',
        points: [
          [r.t1, r.p1],
          [r.t2, r.p2],
        ],
        extend: 'right',
        label: r.note || 'My trendline',
      };
    }
    return {
      id: r.id,
      type: 'position',
      role: 'user',
      t1: r.t,
      t2: r.t + 30 * stepMs,
      direction: isLong(r) ? 'long' : 'short',
      entry: [r.entry, r.entry],
      stop: r.stop,
      targets: [...r.targets],
      rr: Math.round(rewardToRisk(r.entry, r.stop, r.targets) * 100) / 100,
      label: 'My plan',
    };
  });
}

export function planOf(records: readonly UserRecord[], market: Market, decimals: number, name: string): Plan | null {
  const box = records.find((r): r is PositionRecord => r.kind === 'position');
  if (!box) return null;
  const long = isLong(box);
  return {
    entry: box.entry,
    stop: box.stop,
    targets: [...box.targets],
    direction: long ? 'long' : 'short',
    market,
    decimals,
    rr: Math.round(rewardToRisk(box.entry, box.stop, box.targets) * 100) / 100,
    label: `${long ? '▲ long ' : '▼ short '}${name}`,
  };
}

export type Handle = 'level' | 'p1' | 'p2' | 'entry' | 'stop' | `target${number}`;

export interface Hit {
  id: string;
  handle: Handle;
}

/** Where records are on screen; null when a price or time is off the chart. */
export interface Projection {
  x(ms: number): number | null;
  y(price: number): number | null;
}

const TOLERANCE = 6;

/** The record under the pointer, searched from the last drawn backwards. */
export function hitTest(records: readonly UserRecord[], px: number, py: number, at: Projection): Hit | null {
  const near = (price: number, tol = TOLERANCE) => {
    const y = at.y(price);
    return y !== null && Math.abs(y - py) <= tol;
  };
  for (let i = records.length - 1; i >= 0; i--) {
    const r = records[i];
    if (r.kind === 'level') {
      if (near(r.price)) return { id: r.id, handle: 'level' };
    } else if (r.kind === 'trend') {
      for (const [h, t, p] of [
        ['p1', r.t1, r.p1],
        ['p2', r.t2, r.p2],
      ] as const) {
        const x = at.x(t);
        const y = at.y(p);
        if (x !== null && y !== null && Math.hypot(x - px, y - py) <= 8) return { id: r.id, handle: h };
      }
    } else {
      const x = at.x(r.t);
      if (x !== null && px < x - TOLERANCE) continue;
      const lines: [Handle, number][] = [
        ['entry', r.entry],
        ['stop', r.stop],
        ...r.targets.map((t, k): [Handle, number] => [`target${k}`, t]),
      ];
      let best: [Handle, number] | null = null;
      for (const [h, price] of lines) {
        const y = at.y(price);
        if (y === null) continue;
        const d = Math.abs(y - py);
        if (d <= TOLERANCE && (!best || d < best[1])) best = [h, d];
      }
      if (best) return { id: r.id, handle: best[0] };
    }
  }
  return null;
}

/** The record after dragging one handle to a price (and time, when known). */
export function drag(r: UserRecord, handle: Handle, price: number, time: number | null): UserRecord {
  if (!(price > 0)) return r;
  if (r.kind === 'level') return handle === 'level' ? { ...r, price } : r;
  if (r.kind === 'trend') {
    if (handle === 'p1') return { ...r, p1: price, t1: time ?? r.t1 };
    if (handle === 'p2') return { ...r, p2: price, t2: time ?? r.t2 };
    return r;
  }
  if (handle === 'entry') {
    const d = price - r.entry;
    return { ...r, entry: price, stop: r.stop + d, targets: r.targets.map((t) => t + d) };
  }
  if (handle === 'stop') {
    if (price === r.entry) return r;
    const flipped = price < r.entry !== r.stop < r.entry;
    return { ...r, stop: price, targets: flipped ? r.targets.map((t) => 2 * r.entry - t) : r.targets };
  }
  const k = Number(handle.slice('target'.length));
  if (!Number.isInteger(k) || k < 0 || k >= r.targets.length) return r;
  const profitSide = isLong(r) ? price > r.entry : price < r.entry;
  if (!profitSide) return r;
  const targets = r.targets.slice();
  targets[k] = price;
  return { ...r, targets };
}

/** A new plan box at the last close, replacing any box already there. */
export function withNewBox(records: readonly UserRecord[], direction: 'long' | 'short', close: number, t: number, decimals = 8): { records: UserRecord[]; id: string } {
  const at = (v: number) => onTick(v, decimals);
  const id = newId('pos');
  const box: PositionRecord =
    direction === 'long' ? { id, kind: 'position', t, entry: close, stop: at(close * 0.98), targets: [at(close * 1.04)] } : { id, kind: 'position', t, entry: close, stop: at(close * 1.02), targets: [at(close * 0.96)] };
  return { records: [...records.filter((r) => r.kind !== 'position'), box], id };
}

export function addTarget(box: PositionRecord): PositionRecord {
  if (box.targets.length >= 3) return box;
  const last = box.targets.length ? box.targets[box.targets.length - 1] : box.entry;
  const diff = last - box.entry;
  return { ...box, targets: [...box.targets, last + (diff !== 0 ? diff : box.entry - box.stop)] };
}

/** The trendline's price at a time, on the straight line through its two points. */
export function trendAt(r: TrendRecord, t: number): number {
  if (r.t2 === r.t1) return r.p2;
  return r.p1 + ((r.p2 - r.p1) * (t - r.t1)) / (r.t2 - r.t1);
}

export interface LastBar {
  time: number;
  close: number;
}

/** The alert a level or trendline makes: price closing across it, away from where it is now. */
export function alertFromRecord(r: LevelRecord | TrendRecord, chart: { symbol: string; market: Market; timeframe: string }, last: LastBar | null) {
  const line = last === null ? null : r.kind === 'level' ? r.price : trendAt(r, last.time);
  const direction = last === null || line === null || last.close < line ? 'above' : 'below';
  const base = {
    symbol: chart.symbol,
    market: chart.market,
    timeframe: r.kind === 'level' ? '15m' : chart.timeframe,
    note: r.note ?? '',
    source: 'chart',
    quiet_hours: null,
    repeat: false,
    cooldown_minutes: 60,
    enabled: true,
  };
  if (r.kind === 'level') return { ...base, kind: 'price_cross', params: { level: r.price, direction } };
  return { ...base, kind: 'trendline', params: { t1: r.t1, p1: r.p1, t2: r.t2, p2: r.p2, direction } };
}
