import { describe, expect, it } from 'vitest';
import { echoWords, fuzzyFind, isGenuineSpeech, PlayedTextTracker, passesCommitTest, watcherTranscriptCounts } from './echo';
import { isStopPhrase } from './stopPhrases';

describe('stop phrases', () => {
  it.each([
    ['stop', true],
    ['ok korvi stop please', true],
    ['Never mind.', true],
    ['nevermind', true],
    ['Hey, just hold on!', true],
    ['that\u2019s enough', true],
    ['stop that now', true],
    ['okay stop everything', true],
    ['stop the music on the speaker', false],
    ['wait for me', false],
    ['please stop the timer', false],
    ['', false],
  ])('%j is a stop phrase: %s', (text, stop) => {
    expect(isStopPhrase(text)).toBe(stop);
  });
});

describe('echo word lists and fuzzy matching', () => {
  it.each([
    ['Don\u2019t STOP, it\u2019s fine!', ["don't", 'stop', "it's", 'fine']],
    ["'quoted' words", ['quoted', 'words']],
    ['\u6771\u4eac\u306btokyo', ['\u6771', '\u4eac', '\u306b', 'tokyo']],
  ])('%j splits into %j', (text, words) => {
    expect(echoWords(text)).toEqual(words);
  });

  const played = echoWords('The weather in Paris is sunny with a light breeze this afternoon');
  it.each([
    ['weather in paris is sunny', true],
    ['weather in parus is sunny', true], // one letter changed in a 5-letter word
    ['weather in Paris was funny', true], // 5 words need 4 matches
    ['whether in Paris was funny', false], // "whether" is two edits from "weather"
    ['the sky is red', false],
    ['paris is', true],
    ['is in', false], // a short text needs every word, in order
  ])('%j is found in the played words: %s', (heard, found) => {
    expect(fuzzyFind(echoWords(heard), played)).toBe(found);
  });
});

describe('the played-text tracker', () => {
  const sentence = 'I set a timer for ten minutes starting now';

  function tracker() {
    const t = new PlayedTextTracker();
    t.observe(sentence, true, 0);
    return t;
  }

  it('calls the sentence being played, with one word changed by a letter, an echo', () => {
    expect(tracker().isEcho('I set a timer for ten minutes startinf now', 500)).toBe(true);
  });

  it('compares a 3-word text with the recent text only within 1,200 ms of its end', () => {
    const t = tracker();
    t.stopped(1_000);
    expect(t.isEcho('ten minutes starting', 2_199)).toBe(true);
    expect(t.isEcho('ten minutes starting', 2_200)).toBe(false);
  });

  it('checks 4 or more words against the last 6 s of played text', () => {
    const t = tracker();
    t.stopped(1_000);
    expect(t.isEcho('a timer for ten minutes', 6_000)).toBe(true);
    t.observe('', false, 7_001);
    expect(t.isEcho('a timer for ten minutes', 7_001)).toBe(false);
  });

  it.each([
    ['', true],
    ['stop', false],
    ['yes', true],
    ['what about tomorrow morning', false],
  ])('while playing, %j is an echo: %s', (heard, echo) => {
    expect(tracker().isEcho(heard, 100)).toBe(echo);
  });

  it('ends an item when the audible text changes, and knows the last end', () => {
    const t = tracker();
    expect(t.lastEnd()).toBeNull();
    t.observe('Second sentence.', true, 800);
    t.observe('Second sentence.', true, 900);
    t.stopped(1_500);
    expect(t.items.map((i) => [i.from, i.to])).toEqual([
      [0, 800],
      [800, 1_500],
    ]);
    expect(t.lastEnd()).toBe(1_500);
  });
});

describe('speech over Korvi', () => {
  const korvi = "Here's the forecast: sunny and warm all day, with a light breeze.";
  it.each([
    ['stop', true],
    ['ok', false],
    ['sunny and warm', false],
    ['warm all day breeze', false],
    ['no I meant tomorrow', true],
    ['what about Berlin', true],
  ])('%j is genuine: %s', (heard, genuine) => {
    expect(isGenuineSpeech(heard, korvi)).toBe(genuine);
  });

  it.each([
    ['stop', true],
    ['go on', false],
    ['play jazz', true],
    ['jazz', false],
  ])('%j passes the commit test: %s', (text, pass) => {
    expect(passesCommitTest(text)).toBe(pass);
  });

  it.each([
    ['no guard', { echoGuard: false, echoCancellation: false, lastSpeechStart: null }, 'what about Berlin', true],
    ['echo cancelling, speech began 2 s ago', { echoGuard: true, echoCancellation: true, lastSpeechStart: 8_000 }, 'what about Berlin', true],
    ['echo cancelling, no speech start', { echoGuard: true, echoCancellation: true, lastSpeechStart: null }, 'what about Berlin', false],
    ['guarded speakers, two words', { echoGuard: true, echoCancellation: false, lastSpeechStart: null }, 'Berlin please', false],
    ['guarded speakers, own words', { echoGuard: true, echoCancellation: false, lastSpeechStart: null }, 'what about Berlin tomorrow', true],
    ['guarded speakers, Korvi-like words', { echoGuard: true, echoCancellation: false, lastSpeechStart: null }, 'the forecast sunny tomorrow', false],
  ])('a watcher transcript with %s counts: %s', (_n, h, heard, counts) => {
    expect(watcherTranscriptCounts(heard, korvi, { ...h, now: 10_000 })).toBe(counts);
  });
});
