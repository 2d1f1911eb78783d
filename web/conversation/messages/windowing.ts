// Which rows of a long chat are drawn: the ones on screen and a margin around them. Rows outside
// are stood in for by spacers whose heights come from each row's measured height, or an estimate
// until it was drawn once. Pure arithmetic, so the list and its tests share it.

import type { Message } from './types';

/** Chats up to this many messages draw every row; longer ones draw a window. */
export const WINDOW_FROM = 60;
/** Pixels drawn beyond each edge of the visible part. */
export const OVERSCAN_PX = 1200;
/** Spacer text for find-in-page is kept in pieces of this many messages. */
export const CHUNK = 20;
/** The list's gap between rows until the stylesheet's is known. */
export const DEFAULT_GAP = 14;

export interface Range {
  start: number;
  end: number;
}

const LINE_PX = 25;
const CHARS_PER_LINE = 90;

/** A first guess at a row's height, from its text and cards, before it was ever drawn. */
export function estimateHeight(m: Message): number {
  const text = typeof m.content === 'string' ? m.content : '';
  let lines = 0;
  for (const line of text.split('\n')) lines += Math.max(1, Math.ceil(line.length / CHARS_PER_LINE));
  const cards = Array.isArray(m.cards) ? m.cards.length : 0;
  return (m.role === 'assistant' ? 64 : 40) + lines * LINE_PX + cards * 120;
}

/** Top of every row and the list's total height, rows `gap` apart. */
export function layoutOf(heights: readonly number[], gap: number): { tops: number[]; total: number } {
  const tops = new Array<number>(heights.length);
  let y = 0;
  for (let i = 0; i < heights.length; i++) {
    tops[i] = y;
    y += heights[i] + gap;
  }
  return { tops, total: Math.max(0, y - gap) };
}

/** The rows that cross the band from `top` to `bottom` (list coordinates). */
export function rowsIn(tops: readonly number[], heights: readonly number[], top: number, bottom: number): Range {
  const n = tops.length;
  if (n === 0) return { start: 0, end: 0 };
  // The first row whose bottom lies below `top`.
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid] + heights[mid] <= top) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < n && tops[end] < bottom) end++;
  return { start: lo, end: Math.max(end, lo + 1) };
}

/** The rows that fill `px` pixels up from the end. */
export function tailRows(heights: readonly number[], gap: number, px: number): Range {
  let start = heights.length;
  let filled = 0;
  while (start > 0 && filled < px) {
    start--;
    filled += heights[start] + gap;
  }
  return { start, end: heights.length };
}

/**
 * The window to draw for the visible band: the current one while it still covers the band (so
 * a growing last row or a small scroll draws nothing new), else the band with its margins.
 */
export function nextWindow(current: Range, band: Range, margin: Range, count: number): Range {
  const start = Math.min(current.start, count);
  const end = Math.min(current.end, count);
  if (start <= band.start && end >= band.end && end > start) return start === current.start && end === current.end ? current : { start, end };
  return { start: Math.max(0, margin.start), end: Math.min(count, margin.end) };
}

/** The spacer pieces for rows `from`..`to`, each with its height and its messages' plain text. */
export function spacerChunks(
  messages: readonly Message[],
  heights: readonly number[],
  gap: number,
  from: number,
  to: number,
): { key: number; start: number; end: number; height: number; text: string }[] {
  const out: { key: number; start: number; end: number; height: number; text: string }[] = [];
  for (let a = from; a < to; ) {
    // Pieces sit on multiples of CHUNK so a piece keeps its element while the window moves.
    const b = Math.min(to, (Math.floor(a / CHUNK) + 1) * CHUNK);
    let height = 0;
    const texts: string[] = [];
    for (let i = a; i < b; i++) {
      height += heights[i] + gap;
      const c = messages[i].content;
      if (typeof c === 'string' && c) texts.push(c);
    }
    out.push({ key: a, start: a, end: b, height, text: texts.join('\n') });
    a = b;
  }
  // The spacer is one item of the list: the gap after it stands for the gap after its last row.
  if (out.length) out[out.length - 1].height -= gap;
  return out;
}
