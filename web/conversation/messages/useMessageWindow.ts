// Draws only the part of a long chat that is on screen. Rows report their heights as they are
// drawn; scrolling moves the window in animation frames, never in the path of a streamed delta,
// and the row at the top of the view keeps its place when rows above it appear or go.

import { type RefObject, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Message } from './types';
import { DEFAULT_GAP, OVERSCAN_PX, type Range, WINDOW_FROM, estimateHeight, layoutOf, nextWindow, rowsIn, tailRows } from './windowing';

export interface MessageWindow {
  windowed: boolean;
  range: Range;
  heights: readonly number[];
  gap: number;
  /** Ref for a drawn row's slot: its height is measured while it is drawn. */
  slot(id: string): (el: HTMLElement | null) => void;
  /** Find-in-page matched text of rows `start`..`end` in a spacer: draw them. */
  reveal(start: number, end: number, from: HTMLElement): void;
}

const estimates = new WeakMap<Message, number>();
function estimate(m: Message): number {
  let h = estimates.get(m);
  if (h === undefined) {
    h = estimateHeight(m);
    estimates.set(m, h);
  }
  return h;
}

const viewportGuess = () => (typeof window === 'undefined' ? 800 : window.innerHeight || 800);

/** The drawn slot at the top of the view and where it stood, so a window change can keep it there. */
function topSlot(list: HTMLElement, scroller: HTMLElement): { id: string; top: number } | null {
  const slots = list.children;
  const viewTop = scroller.getBoundingClientRect().top;
  let lo = 0;
  let hi = slots.length - 1;
  let found: HTMLElement | null = null;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const el = slots[mid] as HTMLElement;
    const r = el.getBoundingClientRect();
    if (r.bottom <= viewTop) lo = mid + 1;
    else {
      if (el.dataset.slotId) found = el;
      hi = mid - 1;
    }
  }
  if (!found) return null;
  return { id: found.dataset.slotId as string, top: found.getBoundingClientRect().top };
}

export function useMessageWindow(
  messages: readonly Message[],
  sticking: boolean,
  scroller: RefObject<HTMLElement | null> | undefined,
  list: RefObject<HTMLElement | null>,
): MessageWindow {
  const windowed = scroller !== undefined && messages.length > WINDOW_FROM;
  const [measured] = useState(() => new Map<string, number>());
  const [gap, setGap] = useState(DEFAULT_GAP);
  const [viewport, setViewport] = useState(viewportGuess);
  const [chosen, setChosen] = useState<Range | null>(null);
  // Measurements land between renders; a window change picks them up.
  const heights = windowed ? messages.map((m) => measured.get(m.id) ?? estimate(m)) : [];
  const tail = windowed ? tailRows(heights, gap, viewport + OVERSCAN_PX) : { start: 0, end: messages.length };
  let range: Range = { start: 0, end: messages.length };
  if (windowed) {
    range = sticking || chosen === null ? tail : { start: Math.min(chosen.start, messages.length - 1), end: Math.min(chosen.end, messages.length) };
  }
  const rangeRef = useRef(range);
  rangeRef.current = range;
  const heightsRef = useRef(heights);
  heightsRef.current = heights;
  const anchor = useRef<{ id: string; top: number } | null>(null);

  const observer = useMemo(() => {
    if (typeof ResizeObserver === 'undefined') return null;
    return new ResizeObserver((entries) => {
      for (const e of entries) {
        const id = (e.target as HTMLElement).dataset.slotId;
        const size = e.borderBoxSize?.[0]?.blockSize ?? (e.target as HTMLElement).offsetHeight;
        if (id && size > 0) measured.set(id, size);
      }
    });
  }, [measured]);
  useEffect(() => () => observer?.disconnect(), [observer]);
  // One ref callback per row, so drawing the list again does not observe its rows anew.
  const [slots] = useState(() => new Map<string, (el: HTMLElement | null) => void>());
  const slot = useCallback(
    (id: string) => {
      let ref = slots.get(id);
      if (!ref) {
        ref = (el: HTMLElement | null) => {
          if (!el || !observer) return;
          el.dataset.slotId = id;
          observer.observe(el);
          return () => {
            observer.unobserve(el);
            slots.delete(id);
          };
        };
        slots.set(id, ref);
      }
      return ref;
    },
    [observer, slots],
  );

  const choose = useCallback((next: Range) => {
    const cur = rangeRef.current;
    if (next.start === cur.start && next.end === cur.end) return;
    setChosen(next);
  }, []);

  // The window follows scrolling, one decision per frame.
  useEffect(() => {
    const el = scroller?.current;
    const listEl = list.current;
    if (!windowed || !el || !listEl) return;
    const g = parseFloat(getComputedStyle(listEl).rowGap);
    if (Number.isFinite(g)) setGap(g);
    let frame = 0;
    const decide = () => {
      frame = 0;
      const listTop = listEl.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop;
      const top = el.scrollTop - listTop;
      const bottom = top + el.clientHeight;
      setViewport(el.clientHeight || viewportGuess());
      const { tops } = layoutOf(heightsRef.current, g || DEFAULT_GAP);
      const band = rowsIn(tops, heightsRef.current, top, bottom);
      const margin = rowsIn(tops, heightsRef.current, top - OVERSCAN_PX, bottom + OVERSCAN_PX);
      const next = nextWindow(rangeRef.current, band, margin, heightsRef.current.length);
      if (next !== rangeRef.current) {
        anchor.current = topSlot(listEl, el);
        choose(next);
      }
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(decide);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      el.removeEventListener('scroll', onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [windowed, scroller, list, choose]);

  // Rows above the view that appeared with other heights than their spacer's must not move the view.
  useLayoutEffect(() => {
    const held = anchor.current;
    const el = scroller?.current;
    anchor.current = null;
    if (!held || !el || !list.current) return;
    const now = list.current.querySelector<HTMLElement>(`[data-slot-id="${CSS.escape(held.id)}"]`);
    if (now) el.scrollTop += now.getBoundingClientRect().top - held.top;
  }, [range.start, range.end, scroller, list]);

  const reveal = useCallback(
    (start: number, end: number, from: HTMLElement) => {
      const id = messages[start]?.id;
      if (id) anchor.current = { id, top: from.getBoundingClientRect().top };
      choose({ start, end });
    },
    [messages, choose],
  );

  return { windowed, range, heights, gap, slot, reveal };
}
