// One piece of a reply's speech: its text, its fetch, and the PCM blocks waiting to be scheduled.

import type { SpeechTiming } from '../../../core/streams';

/** When the steps of a piece's fetch happened, for the first-sound report. */
export interface Marks {
  asked?: number;
  headers?: number;
  firstPiece?: number;
  timing?: SpeechTiming;
}

export interface Piece {
  text: string;
  afterParagraph: boolean;
  controller: AbortController | null;
  started: boolean;
  running: boolean;
  blocks: Float32Array[];
  complete: boolean;
  recording: Float32Array[] | null;
  failed: boolean;
  retried: boolean;
  breathed: boolean;
  marks: Marks;
}

/**
 * A new piece. Blocks fetched ahead (a fixed line) make it complete at once, copied so the cache
 * keeps its own; `record` keeps a copy of what arrives so that the line can be cached.
 */
export function newPiece(
  text: string,
  afterParagraph: boolean,
  cached: Float32Array[] | undefined,
  record: boolean,
): Piece {
  return {
    text,
    afterParagraph,
    controller: null,
    started: cached !== undefined,
    running: false,
    blocks: cached ? cached.map((b) => b.slice()) : [],
    complete: cached !== undefined,
    recording: record ? [] : null,
    failed: false,
    retried: false,
    breathed: false,
    marks: {},
  };
}
