import { describe, expect, it } from 'vitest';
import { isTourRequest, tourCommand } from './phrases';

describe('a request for the tour', () => {
  it.each([
    ['give me the tour', true],
    ['Can you give me a quick tour?', true],
    ['I would like a guided tour please', true],
    ['take the app tour', true],
    ['Show me around the app', true],
    ['show me around', true],
    ['walk me through this app', true],
    ['Could you give me a tour of Korvi Control', true],
    ['a quick tour please', true],
    ['tour', true],
    ['', false],
    ['plan a tour of Rome for me', false],
    ['tour of korvis', false],
    ['the tour was great', false],
    ['what does the guided tour show', false],
    // Fourteen words still count; fifteen do not.
    ['hello korvi i was wondering if you could maybe please give me the tour', true],
    ['hello korvi i was wondering if you could maybe please now give me the tour', false],
  ])('%j is a request: %s', (text, expected) => {
    expect(isTourRequest(text)).toBe(expected);
  });
});

describe('a command to the running tour', () => {
  it.each([
    ['next', false, 'next'],
    ['Okay Korvi, next', false, 'next'],
    ['hey korvi please stop the tour now', false, 'stop'],
    ['hey korvi go back', true, 'back'],
    ['Quit tour', false, 'stop'],
    ["That's enough!", false, 'stop'],
    ['go on', false, 'next'],
    ['go on', true, 'next'],
    ['continue', false, 'next'],
    ['continue', true, 'resume'],
    ['keep going', false, 'next'],
    ['yes', true, 'resume'],
    ['yes', false, null],
    ['hold on', false, 'pause'],
    ['previous step', true, 'back'],
    // The longest command has five words, and the leading words do not count.
    ['okay korvi please go to the last one', false, 'back'],
    ['hey', false, null],
    ['korvi', false, null],
    ['what is the model picker', false, null],
    ['stop the tour now please', false, null],
  ])('%j (paused %s) is %s', (text, paused, expected) => {
    expect(tourCommand(text, paused)).toBe(expected);
  });
});
