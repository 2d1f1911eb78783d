// Raw speech audio: signed 16-bit little-endian mono samples, and the small WAV files the wait lines ship as.

export const SPEECH_RATE = 24_000;

/** Decodes one stream's byte blocks; a block may end in the middle of a sample. */
export class PcmDecoder {
  private carry: number | null = null;

  push(bytes: Uint8Array): Float32Array {
    let data = bytes;
    if (this.carry !== null && bytes.length > 0) {
      data = new Uint8Array(bytes.length + 1);
      data[0] = this.carry;
      data.set(bytes, 1);
      this.carry = null;
    }
    const count = data.length >> 1;
    if (data.length % 2 === 1) this.carry = data[data.length - 1];
    const view = new DataView(data.buffer, data.byteOffset, count * 2);
    const out = new Float32Array(count);
    for (let i = 0; i < count; i++) out[i] = view.getInt16(i * 2, true) / 32768;
    return out;
  }
}

/** Fewer samples than this for a piece of text means the voice cut it short. */
export function minimumSamples(text: string, rate = SPEECH_RATE): number {
  return Math.max(0.15, (text.length / 18) * 0.25) * rate;
}

/** Mono 16-bit samples of a RIFF/WAVE file, with its sample rate; null when the file is not one. */
export function parseWav(buffer: ArrayBuffer): { rate: number; samples: Float32Array } | null {
  if (buffer.byteLength < 44) return null;
  const view = new DataView(buffer);
  const tag = (at: number) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  let rate = SPEECH_RATE;
  let at = 12;
  while (at + 8 <= buffer.byteLength) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ' && body + 8 <= buffer.byteLength) rate = view.getUint32(body + 4, true);
    if (id === 'data') {
      const end = Math.min(buffer.byteLength, body + size);
      const count = Math.max(0, (end - body) >> 1);
      const samples = new Float32Array(count);
      for (let i = 0; i < count; i++) samples[i] = view.getInt16(body + i * 2, true) / 32768;
      return { rate, samples };
    }
    at = body + size + (size % 2);
  }
  return null;
}
