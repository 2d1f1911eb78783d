import { describe, expect, it } from 'vitest';
import { computeRisk, defaultRiskInput, type RiskInput, type RiskResult } from './risk';

const run = (over: Partial<RiskInput>) => computeRisk({ ...defaultRiskInput, entry: '100', stop: '95', ...over });

describe('the risk calculator', () => {
  it('sizes a spot trade from the risk and counts both fees in the loss', () => {
    const r = run({}) as RiskResult;
    expect(r.size).toBeCloseTo(20);
    expect(r.value).toBeCloseTo(2000);
    expect(r.fees).toBeCloseTo(1.95);
    expect(r.loss).toBeCloseTo(101.95);
    expect(r.warnings).toEqual([]);
  });

  it('warns first when a 20x perp is liquidated before the stop', () => {
    const r = run({ market: 'perp', leverage: '20' }) as RiskResult;
    expect(r.liquidation).toBeCloseTo(97.5);
    expect(r.liquidatedFirst).toBe(true);
    expect(r.warnings[0]).toMatchObject({ danger: true, text: expect.stringContaining("At 20x the estimated liquidation (97.5) comes before your stop (95)") });
  });

  it.each([
    [{ risk: '3' }, 'Risking 3% on one trade'],
    [{ market: 'perp' as const, leverage: '10', stop: '99' }, 'At 10x a 10.0% move against you wipes out the margin.'],
  ])('adds the warning for %o', (over, text) => {
    expect((run(over) as RiskResult).warnings.map((w) => w.text).join('|')).toContain(text);
  });

  it.each([
    [{ account: '0' }, 'Enter your account size.'],
    [{ risk: '101' }, "Enter the % of the account you'd risk (more than 0, at most 100)."],
    [{ entry: '' }, 'Enter an entry and a stop price.'],
    [{ stop: '100' }, 'The stop has to be away from the entry.'],
  ])('stops at the first failing check for %o', (over, error) => {
    expect(run(over)).toEqual({ error });
  });
});
