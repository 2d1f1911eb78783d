// Keeps the message list at its newest line while the reader is there, lets go when they scroll up,
// and holds the row they were reading in place when the list changes width.

import { type DependencyList, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { type ScrollSample, nextStick, showJump } from './scroll';

const sample = (el: HTMLElement): ScrollSample => ({ top: el.scrollTop, height: el.scrollHeight, client: el.clientHeight });

/** The first row whose bottom lies below the list's top, with its offset from that top. */
function anchorOf(list: HTMLElement): { row: HTMLElement; offset: number } | null {
  const top = list.getBoundingClientRect().top;
  for (const row of list.querySelectorAll<HTMLElement>('.message-row')) {
    const r = row.getBoundingClientRect();
    if (r.bottom - top > 1) return { row, offset: r.top - top };
  }
  return null;
}

export function useStickToBottom(changes: DependencyList) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [sticking, setSticking] = useState(true);
  const stickingRef = useRef(true);
  const last = useRef<ScrollSample>({ top: 0, height: 0, client: 0 });
  const [height, setHeight] = useState(0);

  const toEnd = useCallback(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);
  const setStick = (on: boolean) => {
    stickingRef.current = on;
    setSticking(on);
  };

  const onScroll = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const now = sample(el);
    setStick(nextStick(stickingRef.current, last.current, now));
    last.current = now;
    setHeight(now.height);
  }, []);

  const stick = useCallback(() => {
    setStick(true);
    toEnd();
  }, [toEnd]);

  useLayoutEffect(() => {
    if (stickingRef.current) toEnd();
    const el = ref.current;
    if (el) {
      last.current = sample(el);
      setHeight(el.scrollHeight);
    }
  }, changes); // eslint-disable-line react-hooks/exhaustive-deps

  // Width changes reflow the rows: follow the end, or keep the row being read where it was.
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let width = el.clientWidth;
    let anchor = anchorOf(el);
    const remember = () => {
      anchor = anchorOf(el);
    };
    el.addEventListener('scroll', remember, { passive: true });
    const observer = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      if (stickingRef.current) toEnd();
      else if (anchor && el.contains(anchor.row)) {
        el.scrollTop += anchor.row.getBoundingClientRect().top - el.getBoundingClientRect().top - anchor.offset;
      }
      anchor = anchorOf(el);
    });
    observer.observe(el);
    return () => {
      observer.disconnect();
      el.removeEventListener('scroll', remember);
    };
  }, [toEnd]);

  return { ref, onScroll, sticking, stick, jumpShown: showJump(sticking, height) };
}
