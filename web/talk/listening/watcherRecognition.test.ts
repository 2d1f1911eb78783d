import { describe, expect, it, vi } from 'vitest';
import { fakeClock } from '../input/fakeClock.testkit';
import type { RecognitionResultEvent, SpeechRecognitionLike } from '../input/recognition';
import { WatcherRecognition } from './watcherRecognition';

class FakeRecognition implements SpeechRecognitionLike {
  static made: FakeRecognition[] = [];
  continuous = false;
  interimResults = false;
  lang = '';
  started = false;
  onresult: ((e: RecognitionResultEvent) => void) | null = null;
  onerror: ((e: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  constructor() {
    FakeRecognition.made.push(this);
  }
  start() {
    this.started = true;
  }
  stop() {}
  abort = vi.fn(() => this.onend?.());
  hear(...parts: string[]) {
    const results = parts.map((transcript) => Object.assign([{ transcript }], { isFinal: false }));
    this.onresult?.({ resultIndex: 0, results });
  }
}

describe('the watcher recognition', () => {
  it('passes the whole transcript, reports errors except no-speech, and restarts 150 ms after an end, 20 times at most', async () => {
    FakeRecognition.made = [];
    const clock = fakeClock();
    const texts: string[] = [];
    const errors: string[] = [];
    const w = new WatcherRecognition(FakeRecognition, { lang: 'en-GB', clock, onText: (t) => texts.push(t), onError: (k) => errors.push(k) });
    w.start();
    const first = FakeRecognition.made[0];
    expect([first.continuous, first.interimResults, first.lang, first.started]).toEqual([true, true, 'en-GB', true]);
    first.hear('play some', ' jazz');
    first.onerror?.({ error: 'no-speech' });
    first.onerror?.({ error: 'network' });
    expect(texts).toEqual(['play some jazz']);
    expect(errors).toEqual(['network']);
    for (let i = 0; i < 25; i++) {
      FakeRecognition.made.at(-1)!.onend?.();
      await clock.advance(149);
      const before = FakeRecognition.made.length;
      await clock.advance(1);
      if (i < 20) expect(FakeRecognition.made.length).toBe(before + 1);
    }
    expect(FakeRecognition.made).toHaveLength(21);
  });

  it('stop aborts and never restarts, and late results of the old recogniser are dropped', async () => {
    FakeRecognition.made = [];
    const clock = fakeClock();
    const onText = vi.fn();
    const w = new WatcherRecognition(FakeRecognition, { lang: 'en-US', clock, onText, onError: vi.fn() });
    w.start();
    const rec = FakeRecognition.made[0];
    w.stop();
    expect(rec.abort).toHaveBeenCalled();
    rec.hear('late words');
    await clock.advance(1_000);
    expect(FakeRecognition.made).toHaveLength(1);
    expect(onText).not.toHaveBeenCalled();
  });
});
