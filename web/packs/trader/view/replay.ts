// "How it formed": which bars a replay of a chart read walks through, and where its cursor may go.

import { endTime, type DrawingObject } from '../drawings/objects';

export const REPLAY_EVERY_MS = 110;

export interface Replay {
  start: number;
  end: number;
  cursor: number;
  playing: boolean;
}

/** Index of the first bar at or after `ms`, else the last bar. */
function indexAt(timesMs: readonly number[], ms: number): number {
  const i = timesMs.findIndex((t) => t >= ms);
  return i < 0 ? timesMs.length - 1 : i;
}

export const canReplay = (drawings: readonly DrawingObject[] | undefined) => (drawings ?? []).some((o) => o.type === 'position');

/**
 * The replay of the setup the drawings describe, over bars at `timesMs`: from a dozen bars before the
 * first drawing became valid to the bar of its plan. Null without bars or drawings.
 */
export function replayWindow(timesMs: readonly number[], drawings: readonly DrawingObject[]): Replay | null {
  if (timesMs.length === 0) return null;
  const ends = drawings.map(endTime).filter((t) => Number.isFinite(t) && t > 0);
  if (ends.length === 0) return null;
  const position = drawings.find((o) => o.type === 'position');
  const r = Math.min(...ends);
  const m = position ? endTime(position) : Math.max(...ends);
  const start = Math.max(0, indexAt(timesMs, r) - 12);
  const end = Math.max(start, Math.min(timesMs.length - 1, indexAt(timesMs, m)));
  return { start, end, cursor: start, playing: true };
}

/** One bar on (or back), kept within the window; playing stops at its end. */
export function stepReplay(r: Replay, by: 1 | -1): Replay {
  const cursor = Math.min(r.end, Math.max(r.start, r.cursor + by));
  return { ...r, cursor, playing: r.playing && cursor < r.end };
}

/** How far the cursor is through the window, 0 to 1 (full for a one-bar window). */
export const replayProgress = (r: Replay) => (r.end === r.start ? 1 : (r.cursor - r.start) / (r.end - r.start));
