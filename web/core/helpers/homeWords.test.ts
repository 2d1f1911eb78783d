import { describe, expect, it } from 'vitest';
import { securityAction, updatedAgo } from './homeWords';

describe('home words', () => {
  const now = Date.parse('2026-06-14T12:00:00Z');
  it.each([
    [7200, 'updated 2 h ago'],
    [172_800, 'updated 2 d ago'],
    [3570, 'updated 60 min ago'],
    [-1, 'updated just now'],
  ])('a reading %i s old is %s', (age, text) => {
    expect(updatedAgo(new Date(now - age * 1000).toISOString(), now)).toBe(text);
  });

  it.each([null, '', 'not a time'])('%j was never read', (at) => {
    expect(updatedAgo(at, now)).toBe('not updated yet');
  });

  it.each([
    ['alarm', 'Disarmed', 'Arm the Hall'],
    ['alarm', 'Armed away', 'Disarm the Hall'],
    ['alarm', 'Armed home', 'Disarm the Hall'],
    ['lock', 'Locked', 'Unlock the Hall'],
    ['lock', 'Unlocked', 'Lock the Hall'],
    ['garage', 'Closed', 'Open the Hall'],
    ['camera', 'Off', 'Turn on the Hall'],
    ['camera', 'Recording', 'Turn off the Hall'],
    ['sensor', 'Dry', 'Check the Hall'],
  ])('a %s that reads %s offers %s', (kind, summary, phrase) => {
    expect(securityAction(kind, 'Hall', summary)).toBe(phrase);
  });
});
