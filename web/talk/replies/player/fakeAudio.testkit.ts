// Test kit: an audio context whose clock only moves when the test says so, and speech streams the
// test feeds byte by byte. Used by unit tests only.

import type { AudioBufferLike, BufferSourceLike, PlayerAudioContext } from './audio';

export class FakeBuffer implements AudioBufferLike {
  readonly data: Float32Array;
  constructor(
    length: number,
    readonly rate: number,
  ) {
    this.data = new Float32Array(length);
  }
  get duration(): number {
    return this.data.length / this.rate;
  }
  copyToChannel(source: Float32Array): void {
    this.data.set(source);
  }
}

export class FakeSource implements BufferSourceLike {
  buffer: FakeBuffer | null = null;
  onended: (() => void) | null = null;
  startAt: number | null = null;
  stopped = false;
  connect(): void {}
  disconnect(): void {}
  start(when = 0): void {
    this.startAt = when;
  }
  stop(): void {
    this.stopped = true;
  }
  get end(): number {
    return (this.startAt ?? 0) + (this.buffer?.duration ?? 0);
  }
}

export class FakeAudioContext implements PlayerAudioContext {
  state = 'running';
  currentTime = 0;
  readonly destination = {};
  readonly sources: FakeSource[] = [];
  /** Whether `resume()` really resumes: a window that blocks sound leaves it suspended. */
  resumable = true;
  level = 0;

  resume(): Promise<void> {
    if (this.resumable) this.state = 'running';
    return Promise.resolve();
  }
  suspend(): Promise<void> {
    this.state = 'suspended';
    return Promise.resolve();
  }
  createGain() {
    return { connect() {}, disconnect() {} };
  }
  createAnalyser() {
    const level = () => this.level;
    return {
      fftSize: 2048,
      connect() {},
      disconnect() {},
      getFloatTimeDomainData(array: Float32Array) {
        array.fill(level());
      },
    };
  }
  createBuffer(_channels: number, length: number, rate: number): FakeBuffer {
    return new FakeBuffer(length, rate);
  }
  createBufferSource(): FakeSource {
    const s = new FakeSource();
    this.sources.push(s);
    return s;
  }

  /** Moves the audio clock and ends the sources that finished by then. */
  advance(seconds: number): void {
    this.currentTime += seconds;
    for (const s of this.sources) {
      if (s.startAt !== null && !s.stopped && s.end <= this.currentTime && s.onended) {
        const done = s.onended;
        s.onended = null;
        done();
      }
    }
  }

  /** What was scheduled and not stopped: start times and samples, in order of scheduling. */
  scheduled(): Array<{ start: number; end: number; samples: Float32Array }> {
    return this.sources
      .filter((s) => s.startAt !== null && !s.stopped)
      .map((s) => ({ start: s.startAt!, end: s.end, samples: s.buffer!.data }));
  }
}

/** A byte stream the test writes to; `cancelled` tells whether the reader let go of it. */
export function feedStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const feed = {
    cancelled: false,
    stream: new ReadableStream<Uint8Array>({
      start(c) {
        controller = c;
      },
      cancel() {
        feed.cancelled = true;
      },
    }),
    push(bytes: number[] | Uint8Array) {
      if (!feed.cancelled) controller.enqueue(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    },
    close() {
      if (!feed.cancelled) controller.close();
    },
    fail(err: Error) {
      if (!feed.cancelled) controller.error(err);
    },
  };
  return feed;
}

/** Little-endian bytes of 16-bit samples. */
export function pcmBytes(samples: number[]): Uint8Array {
  const out = new Uint8Array(samples.length * 2);
  const view = new DataView(out.buffer);
  samples.forEach((s, i) => view.setInt16(i * 2, s, true));
  return out;
}

/** `seconds` of a steady tone at 24 kHz, as bytes. */
export const toneBytes = (seconds: number, value = 1000): Uint8Array =>
  pcmBytes(new Array(Math.round(seconds * 24_000)).fill(value));
