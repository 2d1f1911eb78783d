import { describe, expect, it } from 'vitest';
import { announceMode } from './voice';

describe('announcement mode', () => {
  const calm = { talkOn: true, voiceReplies: false, replying: false, speaking: false, typing: false, quietForMs: 10_000, privateChat: false, quiet: false, ageS: 0 };
  it.each([
    ['calm and talking', {}, 'speak'],
    ['a private chat', { privateChat: true }, 'bell'],
    ['older than 300 s', { ageS: 301 }, 'bell'],
    ['no voice at all', { talkOn: false }, 'bell'],
    ['text in the composer', { typing: true }, 'wait'],
    ['just active', { quietForMs: 2000 }, 'wait'],
  ])('%s', (_name, over, mode) => {
    expect(announceMode({ ...calm, ...over })).toBe(mode);
  });
});
