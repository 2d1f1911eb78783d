import { describe, expect, it, vi } from 'vitest';
import { HoldGate, NearSpeechMeter, PreRollBuffer, VoiceGate } from './gates';

const RATE = 10_000;
/** A 100 ms block whose RMS level is `db`. */
const block = (db: number) => new Float32Array(1_000).fill(10 ** (db / 20));
const levelOf = (b: Float32Array) => Math.round(20 * Math.log10(Math.abs(b[0])));

describe('the pre-roll buffer', () => {
  it('keeps the newest audio covering its limit and hands out whole blocks within a length', () => {
    const buf = new PreRollBuffer(250);
    for (const db of [-10, -20, -30, -40, -50]) buf.push(block(db), RATE);
    expect(buf.durationMs).toBe(300);
    expect(buf.newest(250).map((b) => levelOf(b.samples))).toEqual([-40, -50]);
    expect(buf.newest(1_000).map((b) => levelOf(b.samples))).toEqual([-30, -40, -50]);
  });
});

describe('the learned-level gate', () => {
  it('opens at the threshold with the run-up blocks near it, holds 600 ms of tail, then closes', () => {
    const sink = vi.fn();
    const gate = new VoiceGate((s) => sink(levelOf(s)), -30);
    for (const db of [-60, -45, -36, -20]) gate.push(block(db), RATE);
    expect(sink.mock.calls.flat()).toEqual([-36, -20]);
    for (let i = 0; i < 7; i++) gate.push(block(-50), RATE);
    expect(gate.open).toBe(false);
    expect(sink).toHaveBeenCalledTimes(9);
    gate.push(block(-50), RATE);
    expect(sink).toHaveBeenCalledTimes(9);
    expect([gate.openMs, gate.droppedMs]).toEqual([100, 400]);
  });

  it('counts an empty block as very quiet', () => {
    const gate = new VoiceGate(vi.fn(), -30);
    gate.push(new Float32Array(0), RATE);
    expect(gate.open).toBe(false);
  });
});

describe('the hold gate', () => {
  it('forwards only while held', () => {
    const sink = vi.fn();
    const gate = new HoldGate(sink);
    gate.push(block(-20), RATE);
    gate.setHeld(true);
    gate.push(block(-20), RATE);
    expect([sink.mock.calls.length, gate.forwardedMs, gate.ignoredMs]).toEqual([1, 100, 100]);
  });
});

describe('the near-speech meter', () => {
  it('counts time clearly above the room, at most 250 ms a step', () => {
    const m = new NearSpeechMeter();
    m.push(-60, 0);
    m.push(-30, 100); // 18 dB over the floor and above -50
    m.push(-30, 1_100); // a long gap counts 250 ms
    m.push(-45, 1_200); // only 15 dB over the floor
    expect(m.nearMs).toBe(350);
    expect(m.trusted(350)).toBe(true);
    m.push(-30, 5_200); // the quiet level fell out of the window: the floor is -45 now
    expect(m.nearMs).toBe(350);
  });
});
