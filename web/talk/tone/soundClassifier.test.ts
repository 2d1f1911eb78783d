// @vitest-environment node
// The shipped model files, loaded the way the page loads them but read from disk, on the CPU backend.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { io } from '@tensorflow/tfjs';
import { describe, expect, it } from 'vitest';
import { activeBackend, classifySound, loadSoundClassifier, toWindows } from './soundClassifier';

const folder = join(import.meta.dirname, '../../public/models/yamnet');

/** Reads model.json and its shards the way the page's HTTP loader would receive them. */
function filesHandler(): io.IOHandler {
  return {
    async load() {
      const model = JSON.parse(readFileSync(join(folder, 'model.json'), 'utf8'));
      const [group] = model.weightsManifest;
      const shards = (group.paths as string[]).map((p) => readFileSync(join(folder, p)));
      const weights = Buffer.concat(shards);
      return {
        modelTopology: model.modelTopology,
        format: model.format,
        signature: model.signature,
        weightSpecs: group.weights,
        weightData: weights.buffer.slice(weights.byteOffset, weights.byteOffset + weights.byteLength),
      };
    },
  };
}

describe('toWindows', () => {
  // Samples numbered from 1, so padding (0) is told from audio.
  const numbered = (n: number) => Float32Array.from({ length: n }, (_, i) => i + 1);

  it.each([
    ['an empty turn', 0, []],
    ['a short turn padded at its front', 1_000, [[47_000, 1, 1_000]]],
    ['4 s as an older short window and a full one', 64_000, [[32_000, 1, 16_000], [0, 16_001, 64_000]]],
    ['10 s as its last 6 s', 160_000, [[0, 64_001, 112_000], [0, 112_001, 160_000]]],
  ])('cuts %s', (_name, length, expected) => {
    const windows = toWindows(numbered(length));
    expect(windows.every((w) => w.length === 48_000)).toBe(true);
    // Each window as [padding, first sample, last sample].
    expect(windows.map((w) => [w.findIndex((v) => v !== 0), w[w.findIndex((v) => v !== 0)], w[w.length - 1]])).toEqual(expected);
  });
});

describe('stand-in sound model', () => {
  it('forgets a failed load, then loads the shipped files and scores every frame of both windows', async () => {
    const broken: io.IOHandler = { load: () => Promise.reject(new Error('unreadable')) };
    await expect(loadSoundClassifier({ source: broken })).rejects.toThrow('unreadable');

    // Without WebGL in Node the default backend takes over.
    await loadSoundClassifier({ source: filesHandler() });
    expect(activeBackend()).toBe('cpu');

    const noise = Float32Array.from({ length: 4 * 16_000 }, (_, i) => Math.sin(i * 0.3) * 0.5);
    const frames = await classifySound(noise);
    // Two 3 s windows of 0.48 s hops: 7 frames each.
    expect(frames).toHaveLength(14);
    expect(frames.every((f) => f.length === 521 && f.every((s) => s > 0 && s < 0.2))).toBe(true);
  });
});
