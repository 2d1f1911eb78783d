// Where the tour's ring and card go around the element a step is about.

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export const RING_GAP = 6;
const CARD_GAP = 14;
const CARD_ROOM = 180;
const EDGE = 12;
const CARD_SPAN = 392;

/** The element's box, or null when it takes no room on screen. */
export function boxOf(el: Element | null): Box | null {
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? { top: r.top, left: r.left, width: r.width, height: r.height } : null;
}

export function ringBox(b: Box): Box {
  return { top: b.top - RING_GAP, left: b.left - RING_GAP, width: b.width + 2 * RING_GAP, height: b.height + 2 * RING_GAP };
}

/**
 * The card's corner: below the target when there is room, else above it (`above`: the card is moved
 * up by its own height, so `top` is where its bottom edge goes). Null: centred.
 */
export function cardPlace(b: Box | null, win: { width: number; height: number }): { top: number; left: number; above: boolean } | null {
  if (!b) return null;
  const bottom = b.top + b.height;
  const left = Math.min(Math.max(EDGE, b.left), Math.max(EDGE, win.width - CARD_SPAN));
  if (bottom + CARD_ROOM < win.height) return { top: bottom + CARD_GAP, left, above: false };
  return { top: Math.max(EDGE, b.top - CARD_GAP), left, above: true };
}
