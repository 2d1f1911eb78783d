import { describe, expect, it } from 'vitest';
import { pcmBytes, resampleTo16k } from './resample';

const ramp = (n: number) => Float32Array.from({ length: n }, (_, i) => i / n);

describe('resampling to 16 kHz', () => {
  it.each([
    [48_000, 2048, 682],
    [44_100, 2048, 743],
    [16_000, 2048, 2048],
    [48_000, 0, 0],
  ])('a %i Hz block of %i samples gives %i samples', (rate, n, out) => {
    expect(resampleTo16k(ramp(n), rate).length).toBe(out);
  });

  it('reads every third sample of a 48 kHz block', () => {
    const block = Float32Array.from([0, 0.1, 0.2, 0.3, 0.4, 0.5]);
    expect([...resampleTo16k(block, 48_000)]).toEqual([0, Math.round(0.3 * 32_767)]);
  });

  it('interpolates linearly at 44.1 kHz', () => {
    // On a straight line, interpolation lands exactly on the line at each read position.
    const line = Float32Array.from({ length: 100 }, (_, i) => i / 1000);
    const out = resampleTo16k(line, 44_100);
    expect(out.length).toBe(36);
    for (const k of [1, 7, 35]) expect(out[k]).toBe(Math.round(32_767 * ((k * 2.75625) / 1000)));
  });

  it('holds the last sample where there is no next one', () => {
    expect([...resampleTo16k(Float32Array.from([0, 0.5]), 8_000)]).toEqual([0, 8192, 16_384, 16_384]);
  });

  it.each([
    [1.5, 32_767],
    [-2, -32_768],
    [1, 32_767],
    [-1, -32_768],
  ])('clamps %f to %i', (x, want) => {
    expect(resampleTo16k(Float32Array.from([x]), 16_000)[0]).toBe(want);
  });

  it('writes little-endian bytes', () => {
    expect([...new Uint8Array(pcmBytes(Int16Array.from([0x0102, -2])))]).toEqual([0x02, 0x01, 0xfe, 0xff]);
  });
});
