// The sound-event model that hears laughter, sighs or shouting in a spoken turn. This module pulls in
// TensorFlow.js, so the page loads it only on demand (see `loadClassifierModule` in toneListener.ts).

import * as tf from '@tensorflow/tfjs';

export const MODEL_URL = '/models/yamnet/model.json';
export const CLASSIFIER_RATE = 16_000;
const WINDOW = 3 * CLASSIFIER_RATE;
const MAX_WINDOWS = 2;
const SCORES = 'Identity:0';

export interface LoadOptions {
  /** Where the model comes from: its model.json address, or a handler that reads the files. */
  source?: string | tf.io.IOHandler;
  /** The backend asked for first; the default one stays when it cannot start. */
  backend?: string;
}

let loading: Promise<tf.GraphModel> | null = null;

/** Loads and warms the model once for every caller; a failed load is forgotten so a later call tries again. */
export function loadSoundClassifier(options: LoadOptions = {}): Promise<tf.GraphModel> {
  if (!loading) {
    const attempt = (async () => {
      try {
        await tf.setBackend(options.backend ?? 'webgl');
      } catch {
        // no WebGL here: the default backend does the work
      }
      await tf.ready();
      const model = await tf.loadGraphModel(options.source ?? MODEL_URL);
      // One run on silence compiles the kernels, so the first real turn does not pay for it.
      tf.tidy(() => {
        model.execute(tf.zeros([WINDOW]), SCORES);
      });
      return model;
    })();
    loading = attempt;
    attempt.catch(() => {
      if (loading === attempt) loading = null;
    });
  }
  return loading;
}

/** The last 6 s as at most two 3 s windows, oldest first; a short first window is padded at its front. */
export function toWindows(samples: Float32Array): Float32Array[] {
  const tail = samples.subarray(Math.max(0, samples.length - MAX_WINDOWS * WINDOW));
  const windows: Float32Array[] = [];
  for (let end = tail.length; end > 0 && windows.length < MAX_WINDOWS; end -= WINDOW) {
    const start = Math.max(0, end - WINDOW);
    const window = new Float32Array(WINDOW);
    window.set(tail.subarray(start, end), WINDOW - (end - start));
    windows.unshift(window);
  }
  return windows;
}

/** Per-frame scores of the 521 sound classes for every window of 16 kHz `samples`, in order. */
export async function classifySound(samples: Float32Array, options?: LoadOptions): Promise<number[][]> {
  const model = await loadSoundClassifier(options);
  const frames: number[][] = [];
  for (const window of toWindows(samples)) {
    const scores = tf.tidy(() => model.execute(tf.tensor1d(window), SCORES) as tf.Tensor);
    try {
      frames.push(...((await scores.array()) as number[][]));
    } finally {
      scores.dispose();
    }
  }
  return frames;
}

export function activeBackend(): string {
  return tf.getBackend();
}
