import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { awayUntilText, carDataAge, huePairProblem, lightCount } from './homeText';

describe('car data age', () => {
  it.each([
    [7200, '2 hours ago'],
    [172_800, '2 days ago'],
    [3570, '1 hour ago'],
    [-1, 'never checked'],
    [null, 'never checked'],
    [30, 'just now'],
    [60, '1 minute ago'],
  ])('%j seconds is %s', (age, text) => {
    expect(carDataAge(age)).toBe(text);
  });
});

describe('hue pairing problems', () => {
  it.each([
    ['400: Press the button on the Hue Bridge first', "The bridge button wasn't pressed in time. Press it and click Continue within 30 seconds."],
    ['504: The request timed out', "Korvi couldn't reach the bridge at 10.0.0.2."],
    ['Connection refused', "Korvi couldn't reach the bridge at 10.0.0.2."],
    ['  ', "Korvi couldn't reach the bridge at 10.0.0.2."],
    ['500: The bridge is updating its software', 'The bridge is updating its software'],
  ])('%j', (text, problem) => {
    expect(huePairProblem(text, '10.0.0.2')).toBe(problem);
  });
});

describe('away until, in a zone west of UTC', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'America/Los_Angeles';
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['2025-06-14', 'until Saturday, Jun 14'],
    ['2025-06-14T23:30:00Z', 'until Saturday, Jun 14'],
    ['2025-02-30', ''],
    ['next week', ''],
    [null, ''],
  ])('%j reads %j', (until, text) => {
    expect(awayUntilText(until)).toBe(text);
  });
});

it('counts the lights over every room', () => {
  expect(lightCount({ rooms: [{ devices: [{ kind: 'light' }, { kind: 'lock' }] }, { devices: [{ kind: 'light' }] }, {}] })).toBe(2);
  expect(lightCount(null)).toBe(0);
});
