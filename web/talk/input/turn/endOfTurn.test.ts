import { describe, expect, it } from 'vitest';
import { EndOfTurnDetector, endOfTurnWaitMs, LearnedPace, paceKey } from './endOfTurn';
import { memoryStorage } from '../memoryStorage.testkit';
import { SpokenTurn, UtteranceText } from './utterance';

describe('how long to wait after the last word', () => {
  it.each([
    ['What time is it?', 700, 250],
    ['I want to', 700, 2_600],
    ['I want to', 1_500, 3_000],
    ['stop', 700, 600],
    ['ok korvi stop please', 700, 600],
    ['so I was thinking...', 700, 2_000],
    ['and then, um', 1_200, 2_400],
    ['turn on the lights and', 700, 1_400 + 1_200],
    ['Turn on the lights.', 700, 600],
    ['Turn on the lights.', 1_500, 900],
    ['yes', 700, 600],
    ['banana', 700, 1_400],
    ['Okay, really?', 700, 600],
    ['I think so.', 700, 600],
    ['the weather is nice so', 700, 2_600],
    ['first, second, third', 700, 1_400],
    ['what do you think', 700, 600],
    ['it is', 700, 2_600],
  ])('%j with a %i ms pace waits %i ms', (text, pace, wait) => {
    expect(endOfTurnWaitMs(text, pace)).toBe(wait);
  });
});

describe('the end-of-turn detector', () => {
  it('ends a question 250 ms after the last word, and voice moves the last activity', () => {
    const d = new EndOfTurnDetector(0);
    d.words('What time is it?', 1_000);
    d.voice(1_100);
    expect(d.check(1_349)).toBe('wait');
    expect(d.check(1_350)).toBe('end');
  });

  it('gives up after 8 s without words', () => {
    const d = new EndOfTurnDetector(0);
    expect(d.check(7_999)).toBe('wait');
    expect(d.check(8_000)).toBe('give_up');
  });

  it('shows "still listening" only with words, 300 ms after them, while still waiting', () => {
    const d = new EndOfTurnDetector(0);
    expect(d.waitingForMore(500)).toBe(false);
    d.words('I want to', 1_000);
    expect([d.waitingForMore(1_299), d.waitingForMore(1_300), d.waitingForMore(3_600)]).toEqual([false, true, false]);
  });

  it('learns the pause between changed words, and a repeated partial is not new activity', () => {
    const storage = memoryStorage();
    const pace = new LearnedPace(paceKey('u1'), storage);
    const d = new EndOfTurnDetector(0, pace);
    d.words('turn', 1_000);
    d.words('turn', 1_500);
    d.words('turn on', 2_000);
    d.words('turn on the', 2_100);
    expect(pace.samples).toEqual([1_000]);
    expect(storage.getItem('korvi-talk-pace:u1')).toBe('[1000]');
  });
});

describe('the learned pace', () => {
  it.each([
    [[], 700],
    [[900, 900], 700],
    [[600, 800, 1_000, 1_200], 1_200],
    [[400, 400, 400], 500],
    [[5_000, 5_000, 5_000], 2_500],
  ])('samples %j give a typical pause of %i ms', (samples, typical) => {
    const pace = new LearnedPace('k', memoryStorage({ k: JSON.stringify(samples) }));
    expect(pace.typicalMs()).toBe(typical);
  });

  it('never stores gaps outside 400 to 5,000 ms and keeps the last 24', () => {
    const storage = memoryStorage({ k: JSON.stringify([300, 'x', 1_000, 6_000]) });
    const pace = new LearnedPace('k', storage);
    expect(pace.samples).toEqual([1_000]);
    pace.record(300);
    pace.record(6_000);
    for (let i = 0; i < 30; i++) pace.record(500 + i + 0.4);
    expect(pace.samples).toHaveLength(24);
    expect(pace.samples[23]).toBe(529);
    pace.clear();
    expect(storage.getItem('k')).toBe('[]');
  });

  it.each(['{', '"x"', 'null'])('reads a broken value %s as empty', (raw) => {
    expect(new LearnedPace('k', memoryStorage({ k: raw })).samples).toEqual([]);
  });
});

describe('the text of a spoken turn', () => {
  it('collapses a transcript repeated twice', () => {
    const u = new UtteranceText();
    u.settle('turn the lights on turn the lights on');
    expect(u.text).toBe('turn the lights on');
  });

  it('ignores a partial equal to the last settled segment and does not settle it twice', () => {
    const u = new UtteranceText();
    u.settle('hello there');
    u.setPartial('Hello there.');
    u.settle('hello there');
    u.setPartial('how are you');
    expect(u.text).toBe('hello there how are you');
  });

  it('drops the start a continued turn hears again', () => {
    const u = new UtteranceText('could you stop', true);
    u.setPartial('stop and play jazz');
    expect(u.text).toBe('could you stop and play jazz');
    const fresh = new UtteranceText('could you stop', false);
    fresh.setPartial('stop and play jazz');
    expect(fresh.text).toBe('could you stop stop and play jazz');
  });

  it.each([
    ['', false],
    ['  ', false],
    ['...', false],
    ['ok', true],
  ])('%j has words: %s', (text, has) => {
    const u = new UtteranceText();
    u.setPartial(text);
    expect(u.hasWords).toBe(has);
  });
});

describe('a spoken turn', () => {
  it('notes the first word once and stops feeding the detector after the commit', () => {
    const first: number[] = [];
    const turn = new SpokenTurn(0, { onFirstWord: (t) => first.push(t) });
    turn.partial('', 100);
    turn.partial('what time', 400);
    turn.final('What time is it?', 900);
    expect([first, turn.firstWordAt]).toEqual([[400], 400]);
    expect(turn.detector.check(1_150)).toBe('end');
    turn.committed = true;
    turn.final('In Tokyo', 1_200);
    expect(turn.detector.transcript).toBe('What time is it?');
    expect(turn.text).toBe('What time is it? In Tokyo');
  });

  it('starts a carried turn with its first words already heard', () => {
    const turn = new SpokenTurn(5_000, { seed: 'could you stop', carried: true });
    turn.partial('stop and play jazz', 5_300);
    expect([turn.firstWordAt, turn.text]).toEqual([5_000, 'could you stop and play jazz']);
  });
});
