import { describe, expect, it } from 'vitest';
import type { ChartColors } from '../chart/colors';
import { labelBoxes } from './candidates';
import { paintBottom } from './paint';
import { placeLabels, type LabelBox } from './labels';
import { endTime, visibleObjects, type DrawingObject } from './objects';

const colors = { text: '#999', roles: { entry: '#e', stop: '#s', target: '#t', support: '#g', level: '#l', fibonacci: '#f' } } as unknown as ChartColors;
// One pixel per ms and per price unit, in a 400 x 300 pane.
const geometry = (pixelsPerBar = 10) => ({ x: (ms: number) => (Number.isFinite(ms) ? ms : null), y: (p: number) => (Number.isFinite(p) ? p : null), width: 400, height: 300, colors, decimals: 2, pixelsPerBar });
const measure = (text: string) => text.length * 6;

describe('replay filter', () => {
  const line: DrawingObject = { id: 'l', type: 'line', points: [[100, 1], [200, 2]] };
  const poly: DrawingObject = { id: 'p', type: 'polyline', label: 'Wedge', points: [[100, 1], [150, 2], [300, 3], [400, 4]] };

  it('hides a line until its second point and cuts a polyline to its past points without a label', () => {
    expect(endTime(line)).toBe(200);
    expect(visibleObjects([line], 150)).toEqual([]);
    expect(visibleObjects([line], 200)).toEqual([line]);
    const [cut] = visibleObjects([poly], 160);
    expect(cut.points).toEqual([[100, 1], [150, 2]]);
    expect(cut.label).toBeUndefined();
    expect(visibleObjects([poly], 120)).toEqual([]);
    expect(visibleObjects([poly], null)).toEqual([poly]);
  });
});

describe('label placement', () => {
  const box = (id: string, priority: number, y = 100): LabelBox => ({ id, text: id, color: '#fff', priority, anchorX: 50, anchorY: y + 8.5, align: 'left', x: 50, y, width: 60, height: 17 });

  it('keeps the most important label and moves the others 19 then 38 px, dropping one that would move past 60', () => {
    const placed = placeLabels([box('low', 1), box('top', 5), box('mid', 3), box('next', 2), box('fifth', 2), box('sixth', 2), box('seventh', 2), box('eighth', 1)], 300, false);
    const shift = Object.fromEntries(placed.map((p) => [p.id, p.shift]));
    expect(shift.top).toBe(0);
    expect(Math.abs(shift.mid)).toBe(19);
    expect(Math.abs(shift.next)).toBe(19);
    expect(Math.abs(shift.fifth)).toBe(38);
    expect(Math.abs(shift.sixth)).toBe(38);
    expect(Math.abs(shift.seventh)).toBe(57);
    expect(Math.abs(shift.low)).toBe(57);
    expect(shift.eighth).toBeUndefined();
  });

  it('drops level and fibonacci labels on dense charts while entry and support labels stay', () => {
    const objects: DrawingObject[] = [
      { id: 'lv', type: 'line', role: 'level', label: 'Level', points: [[10, 50], [20, 50]] },
      { id: 'fb', type: 'line', role: 'fibonacci', label: '0.618', extend: 'right', points: [[10, 120], [20, 120]] },
      { id: 'sp', type: 'zone', role: 'support', label: 'Support', t1: 10, p1: 200, p2: 210 },
      { id: 'en', type: 'label', role: 'entry', text: 'Entry', t: 30, p: 250 },
    ];
    const ids = (ppb: number) => placeLabels(labelBoxes(objects, geometry(ppb), measure), 300, ppb < 3.2).map((p) => p.id).sort();
    expect(ids(10)).toEqual(['en', 'fb', 'lv', 'sp']);
    expect(ids(3)).toEqual(['en', 'sp']);
  });

  it('leaves stop and target label objects to the plan when a position is drawn', () => {
    const plan: DrawingObject = { id: 'pos', type: 'position', t1: 10, t2: 300, direction: 'long', entry: [100, 110], stop: 90, targets: [130, 150], rr: 2.04 };
    const stopLabel: DrawingObject = { id: 'st', type: 'label', role: 'stop', text: 'Stop here', t: 20, p: 90 };
    const boxes = labelBoxes([plan, stopLabel], geometry(), measure);
    expect(boxes.map((b) => b.id)).toEqual(['pos-entry', 'pos-stop', 'pos-t0', 'pos-t1']);
    expect(boxes[0].text).toBe('▲ Entry 100.00–110.00 · R:R 2.0');
    expect(boxes[1].text).toBe('Stop 90.00 (−14.3%)');
    expect(boxes.map((b) => b.priority)).toEqual([6, 5, 5, 3]);
  });
});

describe('zones', () => {
  // A context that records the rectangles filled.
  function filled(objects: DrawingObject[]) {
    const rects: number[][] = [];
    const ctx = new Proxy({ fillRect: (...r: number[]) => rects.push(r) } as Record<string, unknown>, {
      get: (t, k) => (k in t ? t[k as string] : () => {}),
      set: () => true,
    });
    paintBottom(ctx as unknown as CanvasRenderingContext2D, objects, { ...geometry(), colors: { ...colors, golden: '#d9b26a' } });
    return rects;
  }

  it('reaches the right edge without t2 and starts at the left edge when t1 is left of the view', () => {
    expect(filled([{ id: 'z', type: 'zone', role: 'support', t1: 50, p1: 120, p2: 100 }])).toEqual([[50, 100, 350, 20]]);
    expect(filled([{ id: 'z', type: 'zone', role: 'support', t1: -80, t2: 200, p1: 100, p2: 101 }])).toEqual([[0, 100, 200, 2]]);
    expect(filled([{ id: 'z', type: 'zone', role: 'support', t1: 300, t2: 200, p1: 100, p2: 120 }])).toEqual([]);
  });
});
