// The label each drawing wants, where it wants it, and how important it is.

import { roleColor } from '../chart/colors';
import { formatPrice, formatSignedPct } from '../chart/format';
import type { Geometry } from './geometry';
import { LABEL_HEIGHT, type LabelBox } from './labels';
import { labelPriority, type DrawingObject } from './objects';

interface Candidate {
  id: string;
  text: string | undefined;
  role: string | undefined;
  x: number | null;
  y: number | null;
  align: LabelBox['align'];
  bonus?: number;
}

const mid = (o: DrawingObject) => (o.entry ? (o.entry[0] + o.entry[1]) / 2 : NaN);

function positionCandidates(o: DrawingObject, g: Geometry): Candidate[] {
  const x2 = g.x(o.t2 ?? NaN);
  const right = Math.min(g.width, x2 ?? g.width) - 6;
  const u = mid(o);
  const d = g.decimals;
  const pct = (p: number) => formatSignedPct(((p - u) / u) * 100);
  const out: Candidate[] = [];
  if (o.entry) {
    const arrow = o.direction === 'short' ? '▼' : '▲';
    const rr = typeof o.rr === 'number' ? o.rr.toFixed(1) : '–';
    out.push({ id: `${o.id}-entry`, text: `${arrow} Entry ${formatPrice(o.entry[0], d)}–${formatPrice(o.entry[1], d)} · R:R ${rr}`, role: 'entry', x: right, y: g.y(u), align: 'right', bonus: 1 });
  }
  if (typeof o.stop === 'number') {
    out.push({ id: `${o.id}-stop`, text: `Stop ${formatPrice(o.stop, d)} (${pct(o.stop)})`, role: 'stop', x: right, y: g.y(o.stop), align: 'right' });
  }
  (o.targets ?? []).slice(0, 3).forEach((t, i) => {
    out.push({ id: `${o.id}-t${i}`, text: `T${i + 1} ${formatPrice(t, d)} (${pct(t)})`, role: 'target', x: right, y: g.y(t), align: 'right', bonus: i === 0 ? 0 : -2 });
  });
  return out;
}

function candidatesOf(o: DrawingObject, g: Geometry, hasPosition: boolean): Candidate[] {
  const W = g.width;
  const pts = o.points ?? [];
  switch (o.type) {
    case 'zone': {
      const top = Math.max(o.p1 ?? NaN, o.p2 ?? NaN);
      const x1 = g.x(o.t1 ?? NaN);
      return [{ id: o.id, text: o.label, role: o.role, x: x1 === null ? null : Math.max(4, x1 + 6), y: g.y(top), align: 'left' }];
    }
    case 'line': {
      const last = pts[Math.min(1, pts.length - 1)];
      if (!last) return [];
      if (o.role === 'fibonacci' && (o.extend === 'right' || o.extend === 'both')) {
        return [{ id: o.id, text: o.label, role: o.role, x: W - 6, y: g.y(last[1]), align: 'right' }];
      }
      return [{ id: o.id, text: o.label, role: o.role, x: Math.min(W - 8, (g.x(last[0]) ?? W) + 6), y: g.y(last[1]), align: 'left' }];
    }
    case 'path': {
      const last = pts[pts.length - 1];
      const x = last ? g.x(last[0]) : null;
      return last ? [{ id: o.id, text: o.label, role: o.role, x: x === null ? null : Math.min(W - 8, x + 8), y: g.y(last[1]), align: 'left' }] : [];
    }
    case 'polyline': {
      let top: [number, number] | undefined;
      for (const p of pts) if (!top || p[1] > top[1]) top = p;
      const y = top ? g.y(top[1]) : null;
      return top ? [{ id: o.id, text: o.label, role: o.role, x: g.x(top[0]), y: y === null ? null : y - 12, align: 'center' }] : [];
    }
    case 'label': {
      if (hasPosition && (o.role === 'stop' || o.role === 'target')) return [];
      const x = g.x(o.t ?? NaN);
      return [{ id: o.id, text: o.text, role: o.role, x: Math.min(W - 6, x ?? W - 6), y: g.y(o.p ?? NaN), align: o.anchor === 'left' ? 'left' : 'right' }];
    }
    case 'marker':
    case 'arrow': {
      const y = g.y(o.p ?? NaN);
      const below = o.type === 'arrow' && o.direction === 'up';
      const text = o.type === 'marker' ? (o.text ?? o.label) : o.label;
      return [{ id: o.id, text, role: o.role, x: g.x(o.t ?? NaN), y: y === null ? null : below ? y + 22 : y - 14, align: 'center', bonus: -1 }];
    }
    case 'position':
      return positionCandidates(o, g);
    default:
      return [];
  }
}

/** The label boxes of the visible objects, measured with `measure`. */
export function labelBoxes(objects: readonly DrawingObject[], g: Geometry, measure: (text: string) => number): LabelBox[] {
  const hasPosition = objects.some((o) => o.type === 'position');
  const boxes: LabelBox[] = [];
  for (const o of objects) {
    for (const c of candidatesOf(o, g, hasPosition)) {
      if (!c.text || c.x === null || c.y === null || !Number.isFinite(c.x) || !Number.isFinite(c.y)) continue;
      const width = Math.ceil(measure(c.text)) + 10;
      const raw = c.align === 'right' ? c.x - width : c.align === 'center' ? c.x - width / 2 : c.x;
      boxes.push({
        id: c.id,
        text: c.text,
        color: roleColor(g.colors, c.role),
        priority: labelPriority(c.role) + (c.bonus ?? 0),
        anchorX: c.x,
        anchorY: c.y,
        align: c.align,
        x: Math.min(Math.max(raw, 2), g.width - width - 2),
        y: c.y - LABEL_HEIGHT / 2,
        width,
        height: LABEL_HEIGHT,
      });
    }
  }
  return boxes;
}
