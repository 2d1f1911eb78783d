// The one live microphone capture of the main screen: levels every 20 ms, sample blocks to a sink
// or to the pre-roll, mute, and a clean close. Browser objects come in through `CaptureDeps`.

import { pageClock, type TalkClock, type TimerId } from '../env';
import { PreRollBuffer, type BlockSink } from './gates';

export const LEVEL_TICK_MS = 20;
export const CAPTURE_PRE_ROLL_MS = 4_000;
export const ATTACH_PRE_ROLL_MS = 1_500;
const FFT_SIZE = 1024;
const BLOCK_SIZE = 2048;
export const MUTED_DB = -100;

export interface MediaDevicesLike {
  getUserMedia?(constraints: MediaStreamConstraints): Promise<MediaStream>;
  enumerateDevices?(): Promise<MediaDeviceInfo[]>;
}

export type AudioContextFactory = () => AudioContext | null;

export interface CaptureDeps {
  mediaDevices: MediaDevicesLike | null | undefined;
  audioContext: AudioContextFactory;
  clock?: TalkClock;
}

/** The page's own media devices and audio context, when it has them. */
export function pageCaptureDeps(): CaptureDeps {
  const nav = typeof navigator !== 'undefined' ? navigator : undefined;
  return {
    mediaDevices: nav?.mediaDevices,
    audioContext: () => {
      const w = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
      const Ctor = w.AudioContext ?? w.webkitAudioContext;
      return Ctor ? new Ctor() : null;
    },
  };
}

export interface TrackSettings {
  echoCancellation: boolean | null;
  noiseSuppression: boolean | null;
  autoGainControl: boolean | null;
  sampleRate: number | null;
}

export const audioConstraints = (deviceId?: string | null): MediaStreamConstraints => ({
  audio: {
    echoCancellation: true,
    noiseSuppression: true,
    autoGainControl: true,
    ...(deviceId ? { deviceId: { exact: deviceId } } : {}),
  },
});

/** Asks for the chosen microphone, then the default one when the chosen one fails. */
export async function openMicStream(media: MediaDevicesLike | null | undefined, deviceId?: string | null): Promise<MediaStream> {
  if (!media?.getUserMedia) throw new Error('getUserMedia is not available');
  try {
    return await media.getUserMedia(audioConstraints(deviceId));
  } catch (err) {
    if (!deviceId) throw err;
    return media.getUserMedia(audioConstraints(null));
  }
}

export function stopTracks(stream: MediaStream): void {
  for (const t of stream.getTracks()) {
    try {
      t.stop();
    } catch {
      // already stopped
    }
  }
}

/** Level in dB of an analyser's time-domain samples. */
export function analyserDb(analyser: AnalyserNode, buf: Float32Array<ArrayBuffer>): number {
  analyser.getFloatTimeDomainData(buf);
  let sum = 0;
  for (let i = 0; i < buf.length; i++) sum += buf[i] * buf[i];
  return 20 * Math.log10(Math.sqrt(sum / buf.length) + 1e-9);
}

const clamp01 = (x: number) => Math.max(0, Math.min(1, x));

/** How voice-like a spectrum is: energy in the speech band and a peaked (not flat) shape there. */
export function voiceProbability(dbBins: ArrayLike<number>, sampleRate: number, fftSize: number): number {
  const width = sampleRate / fftSize;
  let total = 0;
  let band = 0;
  let logSum = 0;
  let count = 0;
  for (let i = 0; i < dbBins.length; i++) {
    const hz = i * width;
    if (hz < 60 || hz > 8_000) continue;
    const db = Number.isFinite(dbBins[i]) ? dbBins[i] : -140;
    const power = 10 ** (db / 10);
    total += power;
    if (hz >= 250 && hz <= 3_500) {
      band += power;
      logSum += Math.log(power);
      count += 1;
    }
  }
  if (total <= 0 || count === 0 || band <= 0) return 0;
  const share = band / total;
  const flatness = Math.exp(logSum / count) / (band / count);
  const p = clamp01((share - 0.45) / 0.35) * clamp01((0.55 - flatness) / 0.4);
  return Math.round(p * 100) / 100;
}

export interface CaptureHooks {
  onLevel?: (db: number, sinceMs: number, voiceProb: number) => void;
  onToneLevel?: (db: number) => void;
  onMeter?: (db: number) => void;
  onAudio?: (samples: Float32Array, rate: number) => void;
  onEnded?: () => void;
}

export class MicCapture {
  hooks: CaptureHooks = {};
  private muted = false;
  private sink: BlockSink | null = null;
  private readonly preRoll = new PreRollBuffer(CAPTURE_PRE_ROLL_MS);
  private timer: TimerId | null = null;
  private lastTick: number;
  private ended = false;
  private closed = false;

  private constructor(
    private readonly stream: MediaStream,
    private readonly ctx: AudioContext,
    private readonly nodes: AudioNode[],
    private readonly analyser: AnalyserNode,
    private readonly clock: TalkClock,
  ) {
    this.lastTick = clock.now();
  }

  static async open(deps: CaptureDeps, deviceId?: string | null): Promise<MicCapture> {
    const clock = deps.clock ?? pageClock;
    const stream = await openMicStream(deps.mediaDevices, deviceId);
    let ctx: AudioContext | null = null;
    try {
      ctx = deps.audioContext();
    } catch {
      ctx = null;
    }
    if (!ctx) {
      stopTracks(stream);
      throw new Error('Web Audio is not available');
    }
    const nodes: AudioNode[] = [];
    try {
      if (ctx.state === 'suspended') await ctx.resume();
      const source = ctx.createMediaStreamSource(stream);
      nodes.push(source);
      const analyser = ctx.createAnalyser();
      analyser.fftSize = FFT_SIZE;
      nodes.push(analyser);
      source.connect(analyser);
      const processor = ctx.createScriptProcessor(BLOCK_SIZE, 1, 1);
      nodes.push(processor);
      source.connect(processor);
      processor.connect(ctx.destination);
      const capture = new MicCapture(stream, ctx, nodes, analyser, clock);
      processor.onaudioprocess = (e) => capture.block(new Float32Array(e.inputBuffer.getChannelData(0)));
      capture.start();
      return capture;
    } catch (err) {
      for (const n of nodes) safely(() => n.disconnect());
      stopTracks(stream);
      safely(() => void ctx.close().catch(() => {}));
      throw err;
    }
  }

  get contextRate(): number {
    return this.ctx.sampleRate;
  }

  get settings(): TrackSettings {
    const track = this.stream.getAudioTracks()[0];
    const s = (track?.getSettings?.() ?? {}) as MediaTrackSettings;
    const flag = (v: unknown) => (typeof v === 'boolean' ? v : null);
    return {
      echoCancellation: flag(s.echoCancellation),
      noiseSuppression: flag(s.noiseSuppression),
      autoGainControl: flag(s.autoGainControl),
      sampleRate: typeof s.sampleRate === 'number' ? s.sampleRate : null,
    };
  }

  private start(): void {
    const buf = new Float32Array(FFT_SIZE);
    const freq = new Float32Array(this.analyser.frequencyBinCount);
    this.timer = this.clock.setInterval(() => {
      const now = this.clock.now();
      const since = now - this.lastTick;
      this.lastTick = now;
      const db = this.muted ? MUTED_DB : analyserDb(this.analyser, buf);
      let prob = 1;
      if (this.hooks.onLevel) {
        this.analyser.getFloatFrequencyData(freq);
        prob = voiceProbability(freq, this.ctx.sampleRate, FFT_SIZE);
      }
      this.hooks.onLevel?.(db, since, prob);
      this.hooks.onToneLevel?.(db);
      this.hooks.onMeter?.(db);
    }, LEVEL_TICK_MS);
    for (const track of this.stream.getAudioTracks()) {
      track.addEventListener('ended', () => {
        if (this.ended) return;
        this.ended = true;
        this.hooks.onEnded?.();
      });
    }
  }

  /** One block from the processor. */
  block(samples: Float32Array): void {
    if (this.muted || this.closed) return;
    const rate = this.ctx.sampleRate;
    this.hooks.onAudio?.(samples, rate);
    if (this.sink) this.sink(samples, rate);
    else this.preRoll.push(samples, rate);
  }

  /** Attaches a sink (sending up to `preRollMs` of buffered audio first) or detaches; returns the ms sent. */
  setStreamAudio(sink: BlockSink | null, preRollMs = ATTACH_PRE_ROLL_MS): number {
    this.sink = sink;
    if (!sink) return 0;
    let sent = 0;
    for (const b of this.preRoll.newest(preRollMs)) {
      sink(b.samples, b.rate);
      sent += (b.samples.length / b.rate) * 1000;
    }
    this.preRoll.clear();
    return sent;
  }

  clearPreRoll(): void {
    this.preRoll.clear();
  }

  setMuted(flag: boolean): void {
    this.muted = flag;
    for (const t of this.stream.getAudioTracks()) t.enabled = !flag;
    if (flag) this.preRoll.clear();
  }

  get isMuted(): boolean {
    return this.muted;
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
    this.sink = null;
    for (const n of this.nodes) safely(() => n.disconnect());
    stopTracks(this.stream);
    safely(() => void this.ctx.close().catch(() => {}));
  }
}

function safely(fn: () => void): void {
  try {
    fn();
  } catch {
    // cleanup goes on
  }
}
