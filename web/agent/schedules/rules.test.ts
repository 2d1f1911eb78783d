import { describe, expect, it } from 'vitest';
import { dollars, editorProblem, lastRunLine, normaliseRule, ruleForm, ruleText } from './rules';

describe('schedule wording', () => {
  it.each([
    [{ freq: 'daily', time: '00:30' }, 'Every day at 12:30 AM'],
    [{ freq: 'weekdays', time: '12:05' }, 'Every weekday at 12:05 PM'],
    [{ freq: 'daily' }, 'Every day at 9:00 AM'],
    [{ freq: 'weekly', time: '09:00', days: [5, 6] }, 'Every weekend day at 9:00 AM'],
    [{ freq: 'weekly', time: '18:00', days: [0, 2, 4] }, 'Every Monday, Wednesday and Friday at 6:00 PM'],
    [{ freq: 'monthly', time: '08:00', day: -1 }, 'Last day of every month at 8:00 AM'],
    [{ freq: 'monthly', day: 22 }, '22nd of every month at 9:00 AM'],
    [{ freq: 'monthly', day: 12 }, '12th of every month at 9:00 AM'],
    [{ freq: 'monthly', day: 11 }, '11th of every month at 9:00 AM'],
    [{ freq: 'monthly', day: 13 }, '13th of every month at 9:00 AM'],
    [{ freq: 'monthly', day: 21 }, '21st of every month at 9:00 AM'],
    [{ freq: 'monthly' }, '1st of every month at 9:00 AM'],
    [{ freq: 'once', at: '2026-03-05T14:15' }, 'Once on Thu, Mar 5 at 2:15 PM'],
    [{ freq: 'once', at: '' }, 'Once'],
  ])('%j reads %s', (rule, text) => {
    expect(ruleText(rule)).toBe(text);
  });

  it('sends weekly days once each and in order, and only the fields a frequency uses', () => {
    const form = { ...ruleForm({ freq: 'weekly' }), days: [6, 5, 6] };
    const rule = normaliseRule(form);
    expect(rule).toEqual({ freq: 'weekly', time: '09:00', days: [5, 6] });
    expect(ruleText(rule)).toBe('Every weekend day at 9:00 AM');
    expect(normaliseRule({ ...form, freq: 'once', at: '2026-01-02T03:04' })).toEqual({ freq: 'once', at: '2026-01-02T03:04' });
    expect(normaliseRule({ ...form, freq: 'monthly', day: -1 })).toEqual({ freq: 'monthly', time: '09:00', day: -1 });
    expect(normaliseRule({ ...form, freq: 'weekdays' })).toEqual({ freq: 'weekdays', time: '09:00' });
  });

  it.each([
    [0.042, '$0.042'],
    [1.5, '$1.50'],
    [0.1, '$0.10'],
    [12, '$12.00'],
  ])('%s dollars read %s', (v, text) => {
    expect(dollars(v)).toBe(text);
  });

  it.each([
    [null, 'Not run yet', 'muted'],
    [{ status: 'running' }, 'Running now…', 'muted'],
    [{ status: 'done', finished_at: '2026-03-05T10:00:00', started_at: '2026-03-04T10:00:00' }, 'Done · Mar 5', 'ok'],
    [{ status: 'waiting_approval', started_at: '2026-03-04T10:00:00' }, 'Needs your OK · Mar 4', 'warn'],
    [{ status: 'skipped_cost_cap', started_at: '2026-03-04T10:00:00' }, 'Skipped (monthly cap) · Mar 4', 'warn'],
    [{ status: 'exploded', started_at: '2026-03-04T10:00:00' }, 'Failed · Mar 4', 'bad'],
  ])('last run %j reads %s', (run, text, tone) => {
    expect(lastRunLine(run)).toEqual({ text, tone });
  });
});

describe('what the editor refuses to save', () => {
  const caps = { run: 1, month: 20 };
  it.each([
    [{ freq: 'weekly', time: '09:00', days: [] }, caps, 'Pick at least one day.'],
    [{ freq: 'once', at: '' }, caps, 'Pick a date and time.'],
    [{ freq: 'daily', time: '' }, caps, 'Pick a time.'],
    [{ freq: 'daily', time: '09:00' }, { run: 0, month: 20 }, 'Cost caps must be at least $0.01.'],
    [{ freq: 'daily', time: '09:00' }, { run: 1, month: Number.NaN }, 'Cost caps must be at least $0.01.'],
    [{ freq: 'daily', time: '09:00' }, { run: Number.POSITIVE_INFINITY, month: 5 }, 'Cost caps must be at least $0.01.'],
    [{ freq: 'daily', time: '09:00' }, { run: 0.01, month: 5 }, null],
  ])('%j with caps %j: %s', (rule, c, problem) => {
    expect(editorProblem(rule, c)).toBe(problem);
  });
});
