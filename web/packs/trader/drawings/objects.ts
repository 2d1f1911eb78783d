// The drawing set `korvi.drawings/1`: one vector format for engine, analyst and user drawings, and
// the rules that do not need a chart: when an object became valid, the replay filter, priorities.

export const DRAWINGS_SCHEMA = 'korvi.drawings/1';

export type Point = [time: number, price: number];

export interface DrawingObject {
  id: string;
  type: 'zone' | 'line' | 'path' | 'polyline' | 'position' | 'label' | 'marker' | 'arrow' | string;
  role?: string;
  label?: string;
  t?: number;
  p?: number;
  t1?: number;
  t2?: number | null;
  p1?: number;
  p2?: number;
  points?: Point[];
  extend?: 'right' | 'both' | null;
  direction?: string;
  entry?: [number, number];
  stop?: number;
  targets?: number[];
  rr?: number;
  text?: string;
  anchor?: string;
  shape?: string;
}

export interface DrawingSet {
  schema: typeof DRAWINGS_SCHEMA;
  objects: DrawingObject[];
}

/** When an object became valid (ms), for replay. */
export function endTime(o: DrawingObject): number {
  const pts = o.points ?? [];
  switch (o.type) {
    case 'zone':
    case 'position':
      return o.t1 ?? 0;
    case 'line':
      return pts.length === 0 ? 0 : (pts[1] ?? pts[0])[0];
    case 'polyline':
      return pts.reduce((m, p) => Math.max(m, p[0]), -Infinity);
    case 'path':
      return pts[0]?.[0] ?? 0;
    default:
      return o.t ?? 0;
  }
}

/**
 * The objects shown while replaying up to `until` (ms): a polyline keeps its points up to then and
 * loses its label once cut; every other object shows once it became valid.
 */
export function visibleObjects(objects: readonly DrawingObject[], until: number | null): DrawingObject[] {
  if (until === null) return [...objects];
  const out: DrawingObject[] = [];
  for (const o of objects) {
    if (o.type === 'polyline') {
      const pts = (o.points ?? []).filter((p) => p[0] <= until);
      if (pts.length < 2) continue;
      const cut = pts.length !== (o.points ?? []).length;
      out.push(cut ? { ...o, points: pts, label: undefined } : o);
    } else if (endTime(o) <= until) {
      out.push(o);
    }
  }
  return out;
}

const PRIORITY: Record<string, number> = {
  entry: 5,
  stop: 5,
  target: 5,
  bull: 5,
  bear: 5,
  invalidation: 4,
  user: 4,
  pattern: 3,
  support: 3,
  resistance: 3,
  analyst: 2,
  fibonacci: 2,
  trend: 2,
  level: 1,
  info: 1,
  volume: 1,
};

export const labelPriority = (role: string | undefined): number => (role ? (PRIORITY[role] ?? 1) : 1);
