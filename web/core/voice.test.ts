import { describe, expect, it } from 'vitest';
import { announceMode, shouldSpeakLine } from './voice';

describe('announcement mode', () => {
  const calm = { talkOn: true, voiceReplies: false, replying: false, speaking: false, typing: false, quietForMs: 10_000, privateChat: false, quiet: false, ageS: 0 };
  it.each([
    ['calm and talking', {}, 'speak'],
    ['a private chat', { privateChat: true }, 'bell'],
    ['older than 300 s', { ageS: 301 }, 'bell'],
    ['exactly 300 s old', { ageS: 300 }, 'speak'],
    ['in quiet hours', { quiet: true }, 'bell'],
    ['no voice at all', { talkOn: false }, 'bell'],
    ['spoken replies without Talk', { talkOn: false, voiceReplies: true }, 'speak'],
    ['text in the composer', { typing: true }, 'wait'],
    ['a reply streaming', { replying: true }, 'wait'],
    ['Korvi speaking', { speaking: true }, 'wait'],
    ['just active', { quietForMs: 2000 }, 'wait'],
    ['quiet for 2.5 s', { quietForMs: 2500 }, 'speak'],
  ])('%s', (_name, over, mode) => {
    expect(announceMode({ ...calm, ...over })).toBe(mode);
  });
});

describe('saying a mail card\'s follow-up', () => {
  it.each([
    ['yes', true, true],
    ['who', true, true],
    ['show', true, false],
    ['yes', false, false],
  ])('answer %s with spoken replies %s: %s', (answer, voiceReplies, said) => {
    expect(shouldSpeakLine(answer, voiceReplies)).toBe(said);
  });
});
