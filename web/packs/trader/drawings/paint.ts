// The three layers of the drawing primitive: areas at the bottom, lines and shapes in the middle,
// labels on top.

import { roleColor, withAlpha } from '../chart/colors';
import type { Geometry } from './geometry';
import { labelBoxes } from './candidates';
import { DENSE_PX_PER_BAR, placeLabels } from './labels';
import type { DrawingObject } from './objects';

type Ctx = CanvasRenderingContext2D;

const entryMid = (o: DrawingObject) => (o.entry ? (o.entry[0] + o.entry[1]) / 2 : NaN);

export function paintBottom(ctx: Ctx, objects: readonly DrawingObject[], g: Geometry): void {
  for (const o of objects) {
    if (o.type === 'zone') {
      const hi = Math.max(o.p1 ?? NaN, o.p2 ?? NaN);
      const lo = Math.min(o.p1 ?? NaN, o.p2 ?? NaN);
      const yHigh = g.y(hi);
      const yLow = g.y(lo);
      if (yHigh === null || yLow === null) continue;
      // Drawn from the higher price down, whichever way the scale runs (a log or inverted scale).
      const yTop = Math.min(yHigh, yLow);
      const left = Math.max(0, g.x(o.t1 ?? NaN) ?? 0);
      const x2 = o.t2 === undefined || o.t2 === null ? null : g.x(o.t2);
      const right = x2 === null ? g.width : x2;
      if (right - left <= 0) continue;
      const base = o.role === 'fibonacci' ? g.colors.golden : roleColor(g.colors, o.role);
      const fill = withAlpha(base, o.role === 'fibonacci' ? 0.2 : o.role === 'analyst' ? 0.08 : 0.13);
      const height = Math.max(2, Math.abs(yLow - yHigh));
      ctx.fillStyle = fill;
      ctx.fillRect(left, yTop, right - left, height);
      ctx.strokeStyle = withAlpha(base, 0.55);
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(left, yTop);
      ctx.lineTo(right, yTop);
      ctx.moveTo(left, yTop + height);
      ctx.lineTo(right, yTop + height);
      ctx.stroke();
    } else if (o.type === 'position' && o.entry) {
      const x1 = g.x(o.t1 ?? NaN);
      const x2 = g.x(o.t2 ?? NaN);
      const u = entryMid(o);
      const [yMid, yStop, yTarget, yHigh, yLow] = [u, o.stop ?? NaN, o.targets?.[0] ?? NaN, o.entry[1], o.entry[0]].map(g.y);
      if (x1 === null || x2 === null || yMid === null || yStop === null || yTarget === null || yHigh === null || yLow === null) continue;
      const right = Math.min(g.width, x2);
      const band = (a: number, b: number, colour: string, alpha: number) => {
        ctx.fillStyle = withAlpha(colour, alpha);
        ctx.fillRect(x1, Math.min(a, b), right - x1, Math.max(1, Math.abs(b - a)));
      };
      band(yMid, yStop, g.colors.roles.stop, 0.16);
      band(yMid, yTarget, g.colors.roles.target, 0.16);
      band(Math.min(yHigh, yLow), Math.max(yHigh, yLow), g.colors.roles.entry, 0.18);
    }
  }
}

const DASH: Record<string, number[]> = { level: [4, 4], fibonacci: [2, 3], invalidation: [7, 4], analyst: [6, 3, 1, 3] };
const WIDTH: Record<string, number> = { level: 1, fibonacci: 1, invalidation: 1.4, analyst: 1.4 };

function stroke(ctx: Ctx, colour: string, width: number, dash: number[] = []) {
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.stroke();
  ctx.setLineDash([]);
}

function shape(ctx: Ctx, fill: string, outline: string) {
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = outline;
  ctx.lineWidth = 1.5;
  ctx.stroke();
}

function paintLine(ctx: Ctx, o: DrawingObject, g: Geometry, colour: string) {
  const pts = o.points ?? [];
  if (pts.length < 2) return;
  const [a, b] = pts;
  const x1 = g.x(a[0]);
  const y1 = g.y(a[1]);
  const x2 = g.x(b[0]);
  const y2 = g.y(b[1]);
  if (x1 === null || y1 === null || x2 === null || y2 === null) return;
  const slope = x2 === x1 ? 0 : (y2 - y1) / (x2 - x1);
  let [sx, sy, ex, ey] = [x1, y1, x2, y2];
  if (o.extend === 'right' || o.extend === 'both') {
    ex = o.role === 'pattern' ? Math.min(g.width, x2 + Math.max(40, (x2 - x1) * 0.35)) : g.width;
    ey = y1 + slope * (ex - x1);
  }
  if (o.extend === 'both') {
    sx = 0;
    sy = y1 + slope * (0 - x1);
  }
  ctx.beginPath();
  ctx.moveTo(sx, sy);
  ctx.lineTo(ex, ey);
  const role = o.role ?? '';
  stroke(ctx, role === 'fibonacci' ? withAlpha(colour, 0.85) : colour, WIDTH[role] ?? 1.6, DASH[role]);
}

function paintPath(ctx: Ctx, o: DrawingObject, g: Geometry, colour: string) {
  const pts = o.points ?? [];
  if (pts.length < 2) return;
  const a = pts[0];
  const b = pts[pts.length - 1];
  const x1 = g.x(a[0]);
  const y1 = g.y(a[1]);
  const x2 = g.x(b[0]);
  const y2 = g.y(b[1]);
  if (x1 === null || y1 === null || x2 === null || y2 === null) return;
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  stroke(ctx, colour, 1.7, [2, 4]);
  const angle = Math.atan2(y2 - y1, x2 - x1);
  ctx.beginPath();
  ctx.moveTo(x2, y2);
  ctx.lineTo(x2 - 9 * Math.cos(angle - 0.45), y2 - 9 * Math.sin(angle - 0.45));
  ctx.lineTo(x2 - 9 * Math.cos(angle + 0.45), y2 - 9 * Math.sin(angle + 0.45));
  ctx.closePath();
  ctx.fillStyle = colour;
  ctx.fill();
}

function paintPolyline(ctx: Ctx, o: DrawingObject, g: Geometry, colour: string) {
  const drawable = (o.points ?? []).map(([t, p]) => [g.x(t), g.y(p)]).filter((q): q is [number, number] => q[0] !== null && q[1] !== null);
  if (drawable.length < 2) return;
  ctx.beginPath();
  drawable.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
  const pattern = o.role === 'pattern';
  stroke(ctx, colour, pattern ? 1.7 : 1.5, pattern ? [6, 4] : []);
  if (pattern) {
    ctx.fillStyle = colour;
    for (const [x, y] of drawable) {
      ctx.beginPath();
      ctx.arc(x, y, 2.4, 0, Math.PI * 2);
      ctx.fill();
    }
  }
}

function paintPositionLines(ctx: Ctx, o: DrawingObject, g: Geometry) {
  const x1 = g.x(o.t1 ?? NaN);
  const x2 = g.x(o.t2 ?? NaN);
  if (x1 === null || x2 === null || !o.entry) return;
  const right = Math.min(g.width, x2);
  const level = (price: number | undefined, colour: string, width: number, dash: number[] = []) => {
    const y = g.y(price ?? NaN);
    if (y === null) return;
    ctx.beginPath();
    ctx.moveTo(x1, y);
    ctx.lineTo(right, y);
    stroke(ctx, colour, width, dash);
  };
  const r = g.colors.roles;
  level(entryMid(o), r.entry, 1.8);
  level(o.stop, r.stop, 1.4);
  (o.targets ?? []).forEach((t, i) => level(t, r.target, i === 0 ? 1.4 : 1.1, i === 0 ? [] : [5, 4]));
}

function paintMark(ctx: Ctx, o: DrawingObject, g: Geometry, colour: string) {
  const x = g.x(o.t ?? NaN);
  const y = g.y(o.p ?? NaN);
  if (x === null || y === null) return;
  ctx.beginPath();
  if (o.type === 'arrow') {
    const s = o.direction === 'up' ? 1 : -1;
    ctx.moveTo(x, y + 2 * s);
    ctx.lineTo(x - 6, y + 14 * s);
    ctx.lineTo(x + 6, y + 14 * s);
    ctx.closePath();
  } else if (o.shape === 'triangle') {
    ctx.moveTo(x, y - 6);
    ctx.lineTo(x - 5.5, y + 4);
    ctx.lineTo(x + 5.5, y + 4);
    ctx.closePath();
  } else if (o.shape === 'diamond') {
    ctx.moveTo(x, y - 6);
    ctx.lineTo(x + 6, y);
    ctx.lineTo(x, y + 6);
    ctx.lineTo(x - 6, y);
    ctx.closePath();
  } else {
    ctx.arc(x, y, 4.2, 0, Math.PI * 2);
  }
  shape(ctx, colour, g.colors.background);
}

export function paintNormal(ctx: Ctx, objects: readonly DrawingObject[], g: Geometry): void {
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  for (const o of objects) {
    const colour = roleColor(g.colors, o.role);
    if (o.type === 'line') paintLine(ctx, o, g, colour);
    else if (o.type === 'path') paintPath(ctx, o, g, colour);
    else if (o.type === 'polyline') paintPolyline(ctx, o, g, colour);
    else if (o.type === 'position') paintPositionLines(ctx, o, g);
    else if (o.type === 'arrow' || o.type === 'marker') paintMark(ctx, o, g, colour);
  }
}

export function paintTop(ctx: Ctx, objects: readonly DrawingObject[], g: Geometry): void {
  ctx.font = `500 11px ${g.colors.font}`;
  const boxes = labelBoxes(objects, g, (text) => ctx.measureText(text).width);
  const placed = placeLabels(boxes, g.height, g.pixelsPerBar < DENSE_PX_PER_BAR);
  ctx.textBaseline = 'middle';
  for (const b of placed) {
    if (b.shift !== 0) {
      const nearX = b.align === 'right' ? b.x + b.width : b.x;
      ctx.beginPath();
      ctx.moveTo(nearX, b.y + b.height / 2);
      ctx.lineTo(b.anchorX, b.anchorY);
      stroke(ctx, withAlpha(b.color, 0.6), 1);
    }
    const x = Math.round(b.x) + 0.5;
    const y = Math.round(b.y) + 0.5;
    ctx.beginPath();
    ctx.roundRect(x, y, b.width, b.height, 4);
    ctx.fillStyle = withAlpha(g.colors.labelBg, 0.92);
    ctx.fill();
    ctx.strokeStyle = withAlpha(b.color, 0.75);
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.fillStyle = b.color;
    ctx.fillText(b.text, x + 5, y + b.height / 2);
  }
}
