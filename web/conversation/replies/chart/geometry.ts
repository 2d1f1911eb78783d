// Where the parts of a line, bar or pie chart go in its drawing area.

import type { ChartModel } from './model';

export const AREA = { width: 560, height: 260, left: 52, right: 14, top: 14, bottom: 46 };
export const PIE = { size: 260, cx: 130, cy: 130, r: 110 };

export interface Scale {
  low: number;
  high: number;
  ticks: number[];
}

/** The value axis: from min(0, lowest) to the highest, ticks at a round step of about a quarter of the range. */
export function valueScale(values: readonly number[]): Scale {
  const lowest = Math.min(0, ...values);
  const high = Math.max(lowest + 1e-9, ...values);
  const quarter = (high - lowest) / 4;
  const base = 10 ** Math.floor(Math.log10(quarter));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * base).find((s) => s >= quarter) ?? 10 * base;
  const first = Math.floor(lowest / step) * step;
  const last = Math.ceil(high / step) * step;
  const ticks: number[] = [];
  for (let i = 0; first + i * step <= last + step * 1e-9; i++) ticks.push(Number((first + i * step).toPrecision(12)));
  return { low: ticks[0], high: ticks[ticks.length - 1], ticks };
}

/** Every n-th label is written so that about ten fit. */
export const labelEvery = (count: number) => Math.max(1, Math.ceil(count / 10));

export function shortLabel(label: string): string {
  const chars = Array.from(label);
  return chars.length > 12 ? chars.slice(0, 11).join('') + '…' : label;
}

export interface Plot {
  scale: Scale;
  labels: string[];
  /** The x of a label's slot centre (bars) or point (lines). */
  x(i: number): number;
  y(v: number): number;
  slot: number;
}

export function plotOf(model: ChartModel): Plot {
  const labels: string[] = [];
  for (const s of model.series) for (const p of s.points) if (!labels.includes(p.label)) labels.push(p.label);
  const scale = valueScale(model.series.flatMap((s) => s.points.map((p) => p.value)));
  const innerW = AREA.width - AREA.left - AREA.right;
  const innerH = AREA.height - AREA.top - AREA.bottom;
  const n = labels.length;
  const slot = innerW / Math.max(1, n);
  const x =
    model.type === 'bar'
      ? (i: number) => AREA.left + slot * (i + 0.5)
      : (i: number) => (n === 1 ? AREA.left + innerW / 2 : AREA.left + (innerW * i) / (n - 1));
  const y = (v: number) => AREA.top + innerH * (1 - (v - scale.low) / (scale.high - scale.low));
  return { scale, labels, x, y, slot };
}

export interface BarRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Bars of one label: the group is 80 % of its slot but at most 56 per series, shared evenly. */
export function barRects(plot: Plot, labelIndex: number, values: readonly (number | null)[]): (BarRect | null)[] {
  const count = values.length;
  const group = Math.min(plot.slot * 0.8, 56 * count);
  const share = group / count;
  const width = Math.max(2, share - 2);
  const base = plot.y(Math.max(plot.scale.low, Math.min(0, plot.scale.high)));
  const left = plot.x(labelIndex) - group / 2;
  return values.map((v, k) => {
    if (v === null) return null;
    const top = plot.y(v);
    return { x: left + share * k + (share - width) / 2, y: Math.min(top, base), width, height: Math.abs(base - top) };
  });
}

export interface Slice {
  label: string;
  value: number;
  percent: number;
  path: string;
}

const round = (v: number) => Math.round(v * 100) / 100;

/** The first series' positive values, clockwise from the top. */
export function pieSlices(model: ChartModel): Slice[] {
  const points = model.series[0].points.filter((p) => p.value > 0);
  const total = points.reduce((a, p) => a + p.value, 0);
  let angle = 0;
  return points.map((p) => {
    const share = p.value / total;
    // A slice of the whole stops just short of a full turn, or its arc would vanish.
    const sweep = Math.min(share, 0.9999) * 2 * Math.PI;
    const from = angle;
    const to = angle + sweep;
    angle += share * 2 * Math.PI;
    const at = (a: number) => `${round(PIE.cx + PIE.r * Math.sin(a))} ${round(PIE.cy - PIE.r * Math.cos(a))}`;
    const large = sweep > Math.PI ? 1 : 0;
    return {
      label: p.label,
      value: p.value,
      percent: Math.round(share * 100),
      path: `M ${PIE.cx} ${PIE.cy} L ${at(from)} A ${PIE.r} ${PIE.r} 0 ${large} 1 ${at(to)} Z`,
    };
  });
}
