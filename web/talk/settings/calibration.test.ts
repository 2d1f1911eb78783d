import { describe, expect, it, vi } from 'vitest';
import { fakeContext, fakeStream } from '../input/mic/fakeAudio.testkit';
import { fakeClock } from '../input/fakeClock.testkit';
import { Calibration, calibrationButton, calibrationNote, computeCalibration, meterFill, quantile } from './calibration';
import { MicCheck, micChoices, micVerdict } from './micCheck';

const levels = (db: number, n = 250) => Array(n).fill(db);

describe('computing the learned level', () => {
  it.each([
    ['speech -30, room -55', levels(-30), levels(-55), -42],
    ['speech -20, room -70', levels(-20), levels(-70), -32],
    ['speech -50, room -80 (bounded)', levels(-50), levels(-80), -60],
    ['speech -10, room -40 (bounded)', levels(-10), levels(-40), -25],
  ])('%s gives %i dB', (_n, speech, quiet, threshold) => {
    expect(computeCalibration(speech, quiet)).toMatchObject({ learned: true, thresholdDb: threshold });
  });

  it.each([
    ['speech -35, room -40', levels(-35), levels(-40), 'Your voice was barely louder than the room. Move closer to the microphone and try again.'],
    ['too few levels', levels(-30, 19), levels(-60), "There wasn't enough sound to measure. Try again."],
  ])('%s is not learned', (_n, speech, quiet, text) => {
    expect(computeCalibration(speech, quiet)).toEqual({ learned: false, text });
  });

  it('takes the loud half of the speech and the 0.9 quantile of the room, and says so', () => {
    const speech = [...levels(-70, 50), ...levels(-30, 50)];
    const quiet = [...levels(-60, 85), ...levels(-50, 15)];
    const r = computeCalibration(speech, quiet);
    expect(r).toMatchObject({ speechDb: -30, roomDb: -50, thresholdDb: -42 });
    expect(r.text).toBe('Done. Korvi now ignores anything quieter than your voice (-42 dB; the room is about -50 dB).');
  });

  it.each([
    [[3, 1, 2], 0.5, 2],
    [[5], 0.9, 5],
    [[1, 2, 3, 4], 1.5, 4],
  ])('quantile of %j at %f is %i', (list, p, v) => {
    expect(quantile(list, p)).toBe(v);
  });

  it('row texts', () => {
    expect(calibrationNote(null)).toBe("Not learned yet: Korvi uses the room's own level. Takes 10 seconds: 5 talking, then 5 quiet.");
    expect(calibrationNote(-41.6)).toMatch(/^Learned: sounds quieter than -42 dB are ignored\./);
    expect([calibrationButton(true, true), calibrationButton(false, true), calibrationButton(false, false)]).toEqual(['Stop', 'Learn again', 'Learn my voice level']);
    expect([meterFill(-70), meterFill(-38), meterFill(0)]).toEqual([0, 0.5, 1]);
  });
});

describe('a calibration run', () => {
  function setup() {
    const clock = fakeClock();
    const { stream, track } = fakeStream();
    const audio = fakeContext();
    const learned = vi.fn();
    const cal = new Calibration({ mediaDevices: { getUserMedia: async () => stream }, audioContext: () => audio.ctx, clock }, learned);
    return { clock, track, audio, learned, cal };
  }

  it('listens 5 s to the voice and 5 s to the room, then stores the level and releases the microphone', async () => {
    const { clock, track, audio, learned, cal } = setup();
    audio.setDb(-30);
    await cal.press(null);
    expect(cal.view.message).toBe('Talk normally for 5 seconds\u2026');
    await clock.advance(5_000);
    expect(cal.view.message).toBe('Now stay quiet for 5 seconds\u2026');
    audio.setDb(-55);
    await clock.advance(5_000);
    expect(learned).toHaveBeenCalledWith(-42);
    expect(cal.running).toBe(false);
    expect(track.stop).toHaveBeenCalled();
    expect(clock.pending()).toBe(0);
  });

  it('pressing again while running stops it without learning', async () => {
    const { clock, learned, cal, track } = setup();
    await cal.press(null);
    await clock.advance(2_000);
    await cal.press(null);
    await clock.advance(10_000);
    expect(cal.view.phase).toBe('idle');
    expect(learned).not.toHaveBeenCalled();
    expect(track.stop).toHaveBeenCalled();
  });

  it('says how to allow the microphone when it cannot open', async () => {
    const cal = new Calibration({ mediaDevices: { getUserMedia: () => Promise.reject(new Error('denied')) }, audioContext: () => null }, vi.fn());
    await cal.press('usb');
    expect(cal.view.message).toMatch(/^Korvi couldn't open the microphone\./);
  });
});

describe('the microphone check', () => {
  it.each([
    [-61, 'silent'],
    [-60, 'quiet'],
    [-32, 'good'],
    [-6, 'good'],
    [-5, 'loud'],
  ])('loudest %i dB is %s', (db, verdict) => {
    expect(micVerdict(db)).toBe(verdict);
  });

  it('lists the default and every input, numbering unnamed ones', () => {
    const d = (deviceId: string, label: string, kind: MediaDeviceKind = 'audioinput') => ({ deviceId, label, kind });
    expect(micChoices([d('a', 'USB Mic'), d('o', 'Speakers', 'audiooutput'), d('b', '')]).map((c) => c.label)).toEqual([
      "This computer's default",
      'USB Mic',
      'Microphone 2',
    ]);
  });

  it('follows the loudest level every 80 ms, and a failure reads as -100', async () => {
    const clock = fakeClock();
    const { stream, track } = fakeStream();
    const audio = fakeContext();
    const check = new MicCheck({ mediaDevices: { getUserMedia: async () => stream }, audioContext: () => audio.ctx, clock });
    await check.start(null);
    audio.setDb(-20);
    await clock.advance(80);
    audio.setDb(-50);
    await clock.advance(80);
    expect(check.view).toMatchObject({ levelDb: expect.closeTo(-50), loudestDb: expect.closeTo(-20) });
    expect(check.verdictText()).toBe('Good. This level is fine for listening.');
    check.stop();
    expect(track.stop).toHaveBeenCalled();
    expect(clock.pending()).toBe(0);
    const broken = new MicCheck({ mediaDevices: {}, audioContext: () => null, clock });
    await broken.start(null);
    expect(broken.view.loudestDb).toBe(-100);
    expect(broken.verdictText()).toMatch(/^Nothing is coming in\./);
  });
});
