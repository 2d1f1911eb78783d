// Labels beside drawings, placed so that none covers another: the most important first, each moved
// up or down in steps of one label height until it fits, and dropped when it can't.

export const LABEL_HEIGHT = 17;
export const LABEL_GAP = 2;
export const MAX_SHIFT = 60;
/** Below this many pixels per bar the chart is dense and minor labels go first. */
export const DENSE_PX_PER_BAR = 3.2;

export interface LabelBox {
  id: string;
  text: string;
  color: string;
  priority: number;
  /** The point the label belongs to. */
  anchorX: number;
  anchorY: number;
  align: 'left' | 'right' | 'center';
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PlacedLabel extends LabelBox {
  shift: number;
}

/**
 * Places the boxes inside a pane `paneHeight` high; in dense mode labels below priority 3 are
 * dropped. Returns the placed boxes with the shift each needed.
 */
export function placeLabels(boxes: readonly LabelBox[], paneHeight: number, dense: boolean): PlacedLabel[] {
  const order = boxes
    .filter((b) => !dense || b.priority >= 3)
    .slice()
    .sort((a, b) => b.priority - a.priority || a.y - b.y);
  const placed: PlacedLabel[] = [];
  for (const box of order) {
    const s = box.height + LABEL_GAP;
    const offsets = [0];
    for (let k = 1; k * s <= MAX_SHIFT; k++) offsets.push(-k * s, k * s);
    for (const shift of offsets) {
      const y = box.y + shift;
      if (y < 0 || y + box.height > paneHeight) continue;
      const clash = placed.some(
        (p) => box.x < p.x + p.width + LABEL_GAP && p.x < box.x + box.width + LABEL_GAP && y < p.y + p.height + LABEL_GAP && p.y < y + box.height + LABEL_GAP,
      );
      if (clash) continue;
      placed.push({ ...box, y, shift });
      break;
    }
  }
  return placed;
}
