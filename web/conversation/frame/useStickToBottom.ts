// Keeps the message list at its newest line while the reader is there, lets go when they scroll up,
// and holds the row they were reading in place when the list changes width.
//
// Growth is seen by a ResizeObserver on the list's contents and the end by an IntersectionObserver
// on a sentinel after them, so a streamed delta reads no layout here: the observers report after
// the browser laid the page out, and only then is the list scrolled. Scroll events read positions
// only when the reader scrolled, not when the list followed the text itself.

import { type DependencyList, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { JUMP_AFTER, STICK_WITHIN, type ScrollSample, nextStick, showJump } from './scroll';

const sample = (el: HTMLElement): ScrollSample => ({ top: el.scrollTop, height: el.scrollHeight, client: el.clientHeight });

/** The first row whose bottom lies below the list's top, with its offset from that top (rows are in order). */
function anchorOf(list: HTMLElement): { row: HTMLElement; offset: number } | null {
  const top = list.getBoundingClientRect().top;
  const rows = list.querySelectorAll<HTMLElement>('.message-row');
  let lo = 0;
  let hi = rows.length - 1;
  let found: { row: HTMLElement; offset: number } | null = null;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const r = rows[mid].getBoundingClientRect();
    if (r.bottom - top > 1) {
      found = { row: rows[mid], offset: r.top - top };
      hi = mid - 1;
    } else lo = mid + 1;
  }
  return found;
}

export function useStickToBottom(changes: DependencyList) {
  const ref = useRef<HTMLDivElement | null>(null);
  const sentinel = useRef<HTMLDivElement | null>(null);
  const [sticking, setSticking] = useState(true);
  const stickingRef = useRef(true);
  const last = useRef<ScrollSample>({ top: 0, height: 0, client: 0 });
  const [height, setHeight] = useState(0);
  // The list scrolled itself since the last scroll event (events of one frame come as one).
  const ownScroll = useRef(false);
  const anchor = useRef<{ row: HTMLElement; offset: number } | null>(null);

  const setStick = useCallback((on: boolean) => {
    stickingRef.current = on;
    setSticking(on);
  }, []);
  /** Only the jump button's threshold is kept as state, so a growing list does not redraw it. */
  const noteHeight = useCallback((h: number) => setHeight((old) => (old > JUMP_AFTER) === (h > JUMP_AFTER) ? old : h), []);

  const toEnd = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const end = el.scrollHeight - el.clientHeight;
    if (Math.abs(el.scrollTop - end) < 1) return;
    ownScroll.current = true;
    el.scrollTop = el.scrollHeight;
    last.current = sample(el);
    noteHeight(last.current.height);
  }, [noteHeight]);

  const onScroll = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    if (ownScroll.current) {
      ownScroll.current = false;
      return;
    }
    const now = sample(el);
    const on = nextStick(stickingRef.current, last.current, now);
    if (on !== stickingRef.current) setStick(on);
    last.current = now;
    noteHeight(now.height);
    anchor.current = on ? null : anchorOf(el);
  }, [setStick, noteHeight]);

  const stick = useCallback(() => {
    setStick(true);
    toEnd();
  }, [setStick, toEnd]);

  // Changes of the rows themselves (not the streaming text) follow the end at once.
  useLayoutEffect(() => {
    if (stickingRef.current) toEnd();
  }, changes); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let width = el.clientWidth;
    // The contents grew or shrank (a delta, a card, an image): follow the end while sticking.
    const contents = new ResizeObserver(() => {
      if (stickingRef.current) toEnd();
      else noteHeight(el.scrollHeight);
    });
    const watchChildren = () => {
      contents.disconnect();
      for (const child of el.children) contents.observe(child);
    };
    watchChildren();
    const children = new MutationObserver(watchChildren);
    children.observe(el, { childList: true });
    // Width changes reflow the rows: follow the end, or keep the row being read where it was.
    const frame = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      if (stickingRef.current) toEnd();
      else if (anchor.current && el.contains(anchor.current.row)) {
        const held = anchor.current;
        el.scrollTop += held.row.getBoundingClientRect().top - el.getBoundingClientRect().top - held.offset;
        anchor.current = anchorOf(el);
      }
    });
    frame.observe(el);
    // The end came within reach (the reader scrolled back down): follow it again.
    let end: IntersectionObserver | null = null;
    if (sentinel.current && typeof IntersectionObserver !== 'undefined') {
      end = new IntersectionObserver(
        (entries) => {
          if (entries.some((e) => e.isIntersecting) && !stickingRef.current) setStick(true);
        },
        { root: el, rootMargin: `0px 0px ${STICK_WITHIN}px 0px` },
      );
      end.observe(sentinel.current);
    }
    return () => {
      contents.disconnect();
      children.disconnect();
      frame.disconnect();
      end?.disconnect();
    };
  }, [toEnd, noteHeight, setStick]);

  return { ref, sentinel, onScroll, sticking, stick, jumpShown: showJump(sticking, height) };
}
