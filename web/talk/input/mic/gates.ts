// What decides which microphone blocks reach the listener: the pre-roll kept before a turn
// attaches, the learned-level gate for hands-free, the hold gate, and the near-speech meter.

import { rmsDb } from '../env';

export interface SampleBlock {
  samples: Float32Array;
  rate: number;
}

export type BlockSink = (samples: Float32Array, rate: number) => void;

export const blockMs = (b: SampleBlock): number => (b.rate > 0 ? (b.samples.length / b.rate) * 1000 : 0);

/** Keeps the newest audio covering at least `limitMs`. */
export class PreRollBuffer {
  private blocks: SampleBlock[] = [];
  private total = 0;

  constructor(public limitMs: number) {}

  push(samples: Float32Array, rate: number): void {
    const block = { samples, rate };
    this.blocks.push(block);
    this.total += blockMs(block);
    while (this.blocks.length > 1 && this.total - blockMs(this.blocks[0]) >= this.limitMs) {
      this.total -= blockMs(this.blocks.shift()!);
    }
  }

  get durationMs(): number {
    return this.total;
  }

  /** The newest blocks totalling at most `ms`; the block that would cross the limit is left out. */
  newest(ms: number): SampleBlock[] {
    const picked: SampleBlock[] = [];
    let sum = 0;
    for (let i = this.blocks.length - 1; i >= 0; i--) {
      const d = blockMs(this.blocks[i]);
      if (sum + d > ms) break;
      sum += d;
      picked.unshift(this.blocks[i]);
    }
    return picked;
  }

  clear(): void {
    this.blocks = [];
    this.total = 0;
  }
}

const HANG_OVER_MS = 600;
const RUN_UP_BLOCKS = 2;
const RUN_UP_SLACK_DB = 8;

/** Hands-free gate with a learned level: only blocks at the user's voice level (and their tail) pass. */
export class VoiceGate {
  open = false;
  openMs = 0;
  droppedMs = 0;
  private belowMs = 0;
  private runUp: { block: SampleBlock; db: number }[] = [];

  constructor(
    private readonly sink: BlockSink,
    readonly thresholdDb: number,
  ) {}

  push(samples: Float32Array, rate: number): void {
    const block = { samples, rate };
    const db = rmsDb(samples);
    const ms = blockMs(block);
    if (db >= this.thresholdDb) {
      if (!this.open) {
        this.open = true;
        for (const r of this.runUp) if (r.db >= this.thresholdDb - RUN_UP_SLACK_DB) this.sink(r.block.samples, r.block.rate);
        this.runUp = [];
      }
      this.belowMs = 0;
      this.openMs += ms;
      this.sink(samples, rate);
    } else if (this.open) {
      this.belowMs += ms;
      this.sink(samples, rate);
      if (this.belowMs > HANG_OVER_MS) this.open = false;
    } else {
      this.droppedMs += ms;
      this.runUp.push({ block, db });
      if (this.runUp.length > RUN_UP_BLOCKS) this.runUp.shift();
    }
  }
}

/** Hold to talk: blocks pass only while the key or button is held. */
export class HoldGate {
  held = false;
  forwardedMs = 0;
  ignoredMs = 0;

  constructor(private readonly sink: BlockSink) {}

  setHeld(flag: boolean): void {
    this.held = flag;
  }

  push(samples: Float32Array, rate: number): void {
    const ms = blockMs({ samples, rate });
    if (!this.held) {
      this.ignoredMs += ms;
      return;
    }
    this.forwardedMs += ms;
    this.sink(samples, rate);
  }
}

const NEAR_WINDOW_MS = 4_000;
const NEAR_STEP_CAP_MS = 250;

/** Counts how long the voice was clearly above the room, to trust a hands-free turn without calibration. */
export class NearSpeechMeter {
  nearMs = 0;
  private levels: { at: number; db: number }[] = [];
  private last: number | null = null;

  push(db: number, at: number): void {
    this.levels.push({ at, db });
    this.levels = this.levels.filter((l) => at - l.at <= NEAR_WINDOW_MS);
    const floor = this.levels.length ? Math.min(...this.levels.map((l) => l.db)) : -60;
    const step = this.last === null ? 0 : Math.min(NEAR_STEP_CAP_MS, Math.max(0, at - this.last));
    if (db > Math.max(-50, floor + 18)) this.nearMs += step;
    this.last = at;
  }

  trusted(minMs: number): boolean {
    return this.nearMs >= minMs;
  }

  reset(): void {
    this.nearMs = 0;
    this.levels = [];
    this.last = null;
  }
}
