import { describe, expect, it } from 'vitest';
import { BargeInDetector, detectorOptions, EchoCorrelator, SpeechStartDetector } from './bargeIn';
import { InterruptWatcher, preRollAllowance, type WatcherActions } from './interrupt';
import type { OutputRoute } from './talkState';

const FRAME = 20;

describe('detector options', () => {
  it.each([
    ['normal', 'headphones', { marginDb: 12, minSpeechMs: 380, minVoiceProb: 0.5, minSpeechDb: -50, echoGuard: false }],
    ['low', 'speakers', { marginDb: 19, minSpeechMs: 500, minVoiceProb: 0.7, minSpeechDb: -46, echoGuard: true }],
    ['high', 'unknown', { marginDb: 13, minSpeechMs: 340, minVoiceProb: 0.5, minSpeechDb: -46, echoGuard: true }],
    ['loud', 'headphones', { marginDb: 12, minSpeechMs: 380, minVoiceProb: 0.5 }],
    ['toString', 'headphones', { marginDb: 12, minSpeechMs: 380, minVoiceProb: 0.5 }],
  ])('%s on %s', (sensitivity, route, want) => {
    expect(detectorOptions(sensitivity, route as OutputRoute)).toMatchObject(want);
  });
});

describe('the speech-start detector', () => {
  const opts = detectorOptions('normal', 'headphones');
  const run = (d: SpeechStartDetector, levels: number[]) => levels.map((l) => d.feed(l, FRAME));

  it('fires once on a varying voice after the min speech time', () => {
    const d = new SpeechStartDetector(opts);
    run(d, Array(40).fill(-65)); // warm-up settles the floor
    const voice = Array.from({ length: 30 }, (_, i) => (i % 2 ? -30 : -40));
    const fired = run(d, voice);
    expect(fired.filter(Boolean)).toHaveLength(1);
    expect(fired.indexOf(true)).toBe(380 / FRAME - 1);
  });

  it('turns a steady fan into the new floor and never fires', () => {
    const d = new SpeechStartDetector(opts);
    run(d, Array(40).fill(-65));
    const fired = run(d, Array(200).fill(-40).map((l, i) => l + (i % 3)));
    expect(fired.some(Boolean)).toBe(false);
    expect(d.floorDb).toBeGreaterThan(-42);
  });

  it('ends a run after a gap longer than 160 ms', () => {
    const d = new SpeechStartDetector(opts);
    run(d, Array(40).fill(-65));
    const bursts = [];
    for (let i = 0; i < 10; i++) bursts.push(-30, -40, -30, -65, -65, -65, -65, -65, -65, -65, -65, -65);
    expect(run(d, bursts).some(Boolean)).toBe(false);
  });
});

describe('the echo correlator', () => {
  it('learns that the microphone follows the output and calls it echo', () => {
    const c = new EchoCorrelator();
    const answers = Array.from({ length: 20 }, (_, i) => c.feed(-50 + (i % 5) * 3, -30 + (i % 5) * 3));
    expect(answers.slice(0, 14).some(Boolean)).toBe(false);
    expect(answers.at(-1)).toBe(true);
    expect(c.couplingDb).toBeCloseTo(-20);
    expect(c.feed(-5, -30)).toBe(false); // far louder than the coupling allows, and it breaks the correlation
    expect(c.feed(-40, null)).toBe(false);
  });
});

describe('the barge-in detector', () => {
  it('ignores loud frames that are not voice-like and fires on voice', () => {
    const d = new BargeInDetector(detectorOptions('normal', 'headphones'));
    for (let i = 0; i < 40; i++) d.feed({ levelDb: -65, ms: FRAME }, i * FRAME);
    for (let i = 0; i < 30; i++) expect(d.feed({ levelDb: i % 2 ? -30 : -40, ms: FRAME, voiceProb: 0.1 }, 1_000)).toBe(false);
    expect(d.ignoredNoise).toBe(30);
    let fired = false;
    for (let i = 0; i < 30; i++) fired ||= d.feed({ levelDb: i % 2 ? -30 : -40, ms: FRAME, voiceProb: 0.9 }, 2_000 + i);
    expect(fired).toBe(true);
    expect(d.lastSpeechStart).toBeGreaterThanOrEqual(2_000);
  });
});

describe('pre-roll allowance', () => {
  it.each([
    ['headphones', true, 5_000, true, 1_500],
    ['speakers', true, null, true, 0],
    ['speakers', false, null, false, 1_500],
    ['speakers', false, 9_400, true, 600],
    ['speakers', false, 5_000, true, 1_500],
  ])('%s, speaking %s, last end %s, played %s: %i ms', (route, korviSpeaking, lastPlayedEnd, played, ms) => {
    expect(preRollAllowance(1_500, { route: route as OutputRoute, korviSpeaking, lastPlayedEnd, played, now: 10_000 })).toBe(ms);
  });
});

describe('the interrupt watcher', () => {
  function watcher(route: OutputRoute = 'speakers', echoCancellation = false) {
    const calls: string[] = [];
    const logs: [string, Record<string, unknown>][] = [];
    const actions: WatcherActions = {
      pause: () => calls.push('pause'),
      resume: () => calls.push('resume'),
      startCapture: (blocks) => calls.push(`capture:${blocks.length}`),
      stopCapture: () => calls.push('stop-capture'),
      commit: (text, source) => calls.push(`commit:${text}:${source}`),
      log: (event, detail) => logs.push([event, detail]),
    };
    const w = new InterruptWatcher({
      options: detectorOptions('normal', route),
      sensitivity: 'normal',
      route,
      echoCancellation,
      audioCapture: true,
      korviText: () => 'The forecast is sunny and warm all day.',
      isEcho: (t) => t.includes('sunny'),
      preRollAllowance: (n) => n,
      actions,
    });
    let now = 0;
    const frames = (levels: number[], prob = 0.9) =>
      levels.forEach((l) => {
        now += FRAME;
        w.frame(l, FRAME, prob, -100, now);
        if (now % 100 === 0) w.tick(now);
      });
    const speak = () => {
      w.audio(new Float32Array(480), 48_000);
      frames(Array(40).fill(-65));
      frames(Array.from({ length: 30 }, (_, i) => (i % 2 ? -30 : -40)));
    };
    return { w, calls, logs, frames, speak, at: () => now };
  }

  it('pauses Korvi on speech, starts a capture with the pre-roll and commits what is heard', () => {
    const { w, calls, logs, speak, at } = watcher();
    speak();
    expect(w.state).toBe('paused');
    expect(calls).toEqual(['pause', 'capture:1']);
    w.transcript('sunny and warm', 'stream', at());
    expect(w.state).toBe('paused');
    w.transcript('play some jazz instead', 'stream', at() + 50);
    expect(calls.at(-1)).toBe('commit:play some jazz instead:stream');
    const outcome = logs.find(([e]) => e === 'interrupt_outcome')![1];
    expect(outcome).toMatchObject({ outcome: 'committed', source: 'stream', words: 4, commit_ms: expect.any(Number) });
    expect(JSON.stringify(logs)).not.toContain('jazz');
  });

  it('resumes Korvi after 2.5 s of quiet and, on guarded speakers, stops after two false pauses', () => {
    const { w, calls, logs, speak, frames } = watcher();
    for (let round = 1; round <= 2; round++) {
      speak();
      frames(Array(130).fill(-65));
      expect(calls.filter((c) => c === 'resume')).toHaveLength(round);
    }
    expect(w.state).toBe('off');
    expect(logs.filter(([e]) => e === 'interrupt_outcome').map(([, d]) => d.outcome)).toEqual(['resumed_no_speech', 'resumed_no_speech']);
  });

  it('never turns off with headphones', () => {
    const { w, speak, frames } = watcher('headphones');
    for (let round = 0; round < 3; round++) {
      speak();
      frames(Array(130).fill(-65));
    }
    expect(w.state).toBe('watching');
    expect(w.falsePauses).toBe(3);
  });

  it('counts the watcher recognition only when it is the user, without pausing Korvi', () => {
    const { w, calls } = watcher('headphones');
    w.transcript('sunny and warm all day', 'watcher', 10);
    expect(w.state).toBe('watching');
    w.transcript('what about Berlin', 'watcher', 20);
    expect(w.state).toBe('committed');
    expect(calls).toEqual(['commit:what about Berlin:watcher']);
  });

  it('logs each recognition error kind once, never "aborted"', () => {
    const { w, logs } = watcher();
    for (const kind of ['aborted', 'network', 'network', 'no-speech-but-a-very-long-error-kind-name']) w.watcherError(kind);
    expect(logs.map(([, d]) => d.outcome)).toEqual(['watcher_error:network', 'watcher_error:no-speech-but-a-very-long-']);
  });
});
