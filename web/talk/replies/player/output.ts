// The player's side of the audio graph: blocks scheduled back to back on the audio clock, what text
// each stretch of the clock carries, and the level of what goes out.

import type { AnalyserLike, AudioNodeLike, BufferSourceLike, PlayerAudioContext } from './audio';

const JOIN_S = 0.05;
const TIMELINE_MAX = 64;

interface TimelineEntry {
  text: string;
  start: number;
  end: number;
}

export class SpeechOutput {
  ctx: PlayerAudioContext | null = null;
  /** Where the next block starts on the audio clock, in seconds. */
  nextStart = 0;
  private gain: AudioNodeLike | null = null;
  private analyser: AnalyserLike | null = null;
  private sources = new Set<BufferSourceLike>();
  private timeline: TimelineEntry[] = [];

  constructor(
    private readonly rate: number,
    private readonly onSourceEnded: () => void,
  ) {}

  /** Builds the context, an output gain and a level analyser fed from it, once. */
  open(create: () => PlayerAudioContext | null): PlayerAudioContext | null {
    if (this.ctx) return this.ctx;
    const ctx = create();
    if (!ctx) return null;
    this.ctx = ctx;
    this.gain = ctx.createGain();
    this.analyser = ctx.createAnalyser();
    this.analyser.fftSize = 512;
    this.gain.connect(ctx.destination as never);
    this.gain.connect(this.analyser as never);
    return ctx;
  }

  get clock(): number {
    return this.ctx?.currentTime ?? 0;
  }

  get playing(): boolean {
    return this.sources.size > 0;
  }

  /** Seconds of audio scheduled beyond the clock. */
  ahead(): number {
    return this.ctx ? Math.max(0, this.nextStart - this.ctx.currentTime) : 0;
  }

  /** Plays `samples` from `start` on the audio clock; returns where they end. */
  play(samples: Float32Array, start: number): number {
    const ctx = this.ctx!;
    const buffer = ctx.createBuffer(1, samples.length, this.rate);
    buffer.copyToChannel(samples as Float32Array<ArrayBuffer>, 0);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(this.gain as never);
    source.onended = () => {
      this.sources.delete(source);
      this.onSourceEnded();
    };
    this.sources.add(source);
    source.start(start);
    return start + samples.length / this.rate;
  }

  /** Notes that `text` sounds from `start` to `end`, joining a stretch of the same text that just ended. */
  mark(text: string, start: number, end: number): void {
    const last = this.timeline[this.timeline.length - 1];
    if (last && last.text === text && start - last.end < JOIN_S) last.end = end;
    else this.timeline.push({ text, start, end });
    if (this.timeline.length > TIMELINE_MAX) this.timeline.splice(0, this.timeline.length - TIMELINE_MAX);
  }

  /** The text sounding at the clock now, empty between pieces. */
  textNow(): string {
    const t = this.clock;
    return this.timeline.find((e) => e.start <= t && t < e.end)?.text ?? '';
  }

  /** RMS level of the outgoing sound in dB; -100 before there is any output. */
  levelDb(): number {
    if (!this.analyser) return -100;
    const data = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(data);
    let sum = 0;
    for (const v of data) sum += v * v;
    return 20 * Math.log10(Math.sqrt(sum / data.length) + 1e-9);
  }

  /** Stops every source (without its end callback) and forgets the schedule. */
  silence(): void {
    for (const s of this.sources) {
      s.onended = null;
      try {
        s.stop();
      } catch {
        // a source that never started cannot be stopped
      }
    }
    this.sources.clear();
    this.nextStart = 0;
    this.timeline = [];
  }
}
