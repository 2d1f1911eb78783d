// Audio leaves the page as 16 kHz mono signed 16-bit PCM, whatever rate the context runs at.

export const STT_RATE = 16_000;

/** Linear resampling of one float block to 16 kHz signed 16-bit samples. */
export function resampleTo16k(block: Float32Array, rate: number): Int16Array {
  const n = block.length;
  if (n === 0 || !(rate > 0)) return new Int16Array(0);
  const step = rate / STT_RATE;
  const out = new Int16Array(Math.floor(n / step));
  for (let i = 0; i < out.length; i++) {
    const pos = i * step;
    const below = Math.floor(pos);
    const a = block[below];
    const b = below + 1 < n ? block[below + 1] : a;
    const x = Math.max(-1, Math.min(1, a + (b - a) * (pos - below)));
    out[i] = x < 0 ? Math.round(32_768 * x) : Math.round(32_767 * x);
  }
  return out;
}

/** The block as little-endian bytes for a binary socket message. */
export function pcmBytes(samples: Int16Array): ArrayBuffer {
  const view = new DataView(new ArrayBuffer(samples.length * 2));
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, samples[i], true);
  return view.buffer;
}
