// Pointer input for the user's drawings, caught on the chart host before the charting library sees
// it, so the chart does not pan while the user draws or drags.

import { useEffect, useRef } from 'react';
import type { ChartController } from '../chart/ChartController';
import { onTick } from '../chart/format';
import { drag, hitTest, newId, type Hit, type UserRecord } from '../userdraw/records';
import type { Tool } from './ChartToolbar';

interface Input {
  ctl: ChartController | null;
  host: HTMLElement | null;
  enabled: boolean;
  tool: Tool;
  setTool: (t: Tool) => void;
  firstPoint: { t: number; p: number } | null;
  setFirstPoint: (p: { t: number; p: number } | null) => void;
  list: () => readonly UserRecord[];
  edit: (list: UserRecord[]) => void;
  /** Shows a change during a drag without saving it yet. */
  preview: (list: UserRecord[]) => void;
  select: (hit: Hit | null) => void;
  /** The chart's price decimals: what the pointer points at is put on that tick. */
  decimals: number;
}

export function useDrawingInput(input: Input): void {
  const ref = useRef(input);
  ref.current = input;
  const { ctl, host, enabled } = input;
  useEffect(() => {
    if (!ctl || !host || !enabled) return;
    let dragging: { hit: Hit; list: UserRecord[]; frame: number | null; last: PointerEvent | null } | null = null;
    const local = (e: PointerEvent | MouseEvent) => {
      const r = host.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const at = { x: (ms: number) => ctl.xOf(ms), y: (p: number) => ctl.yOf(p) };
    const priceAt = (y: number) => {
      const p = ctl.priceAt(y);
      return p === null ? null : onTick(p, ref.current.decimals);
    };

    const down = (e: PointerEvent) => {
      const s = ref.current;
      const { x, y } = local(e);
      const price = priceAt(y);
      const time = ctl.timeAt(x);
      if (price === null || time === null) return;
      if (s.tool === 'level') {
        e.stopPropagation();
        s.edit([...s.list(), { id: newId('lvl'), kind: 'level', price, t: time }]);
        s.setTool('none');
        return;
      }
      if (s.tool === 'trend') {
        e.stopPropagation();
        if (!s.firstPoint) {
          s.setFirstPoint({ t: time, p: price });
          return;
        }
        const a = s.firstPoint;
        s.edit([...s.list(), { id: newId('tl'), kind: 'trend', t1: a.t, p1: a.p, t2: time, p2: price }]);
        s.setFirstPoint(null);
        s.setTool('none');
        return;
      }
      const hit = hitTest(s.list(), x, y, at);
      s.select(hit);
      if (!hit) return;
      e.stopPropagation();
      dragging = { hit, list: [...s.list()], frame: null, last: null };
      ctl.setInteractive(false);
      host.setPointerCapture?.(e.pointerId);
    };

    const move = (e: PointerEvent) => {
      const s = ref.current;
      if (!dragging) {
        const { x, y } = local(e);
        host.style.cursor = s.tool !== 'none' ? 'crosshair' : hitTest(s.list(), x, y, at) ? 'ns-resize' : '';
        return;
      }
      e.stopPropagation();
      dragging.last = e;
      if (dragging.frame !== null) return;
      dragging.frame = requestAnimationFrame(() => {
        if (!dragging || !dragging.last) return;
        dragging.frame = null;
        const { x, y } = local(dragging.last);
        const price = priceAt(y);
        if (price === null) return;
        const id = dragging.hit.id;
        dragging.list = dragging.list.map((r) => (r.id === id ? drag(r, dragging!.hit.handle, price, ctl.timeAt(x)) : r));
        ref.current.preview(dragging.list);
      });
    };

    const up = () => {
      if (!dragging) return;
      if (dragging.frame !== null) cancelAnimationFrame(dragging.frame);
      const list = dragging.list;
      dragging = null;
      ctl.setInteractive(true);
      ref.current.edit(list);
    };

    const mouse = (e: MouseEvent) => {
      if (ref.current.tool !== 'none' || dragging) e.stopPropagation();
    };

    host.addEventListener('pointerdown', down, true);
    host.addEventListener('pointermove', move, true);
    host.addEventListener('pointerup', up, true);
    host.addEventListener('pointercancel', up, true);
    host.addEventListener('mousedown', mouse, true);
    return () => {
      host.removeEventListener('pointerdown', down, true);
      host.removeEventListener('pointermove', move, true);
      host.removeEventListener('pointerup', up, true);
      host.removeEventListener('pointercancel', up, true);
      host.removeEventListener('mousedown', mouse, true);
      if (dragging) ctl.setInteractive(true);
    };
  }, [ctl, host, enabled]);
}
