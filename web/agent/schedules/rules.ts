// The timetable of a schedule as the page words and edits it. Run times themselves come from the
// backend; the page words a rule only for the list, the card and the editor's preview.

export type Freq = 'daily' | 'weekdays' | 'weekly' | 'monthly' | 'once';

export interface Rule {
  freq?: Freq | string;
  time?: string;
  days?: number[];
  day?: number;
  at?: string;
}

export interface LastRun {
  status?: string;
  started_at?: unknown;
  finished_at?: unknown;
  message_id?: string | null;
}

export interface Schedule {
  id: string;
  name?: string;
  instruction?: string;
  project_id?: string | null;
  conversation_id?: string | null;
  status?: string;
  enabled?: boolean;
  rule?: Rule;
  description?: string;
  next_runs?: { label?: string }[];
  last_run?: LastRun | null;
  runs_on?: string;
  missed_policy?: string;
  cost_cap_run_usd?: number;
  cost_cap_month_usd?: number;
  estimated_cost_usd?: number;
  tools?: string[];
  skill_ids?: string[] | null;
  timezone?: string;
}

export const DAY_NAMES = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

function clock(h: number, m: number): string {
  const hour = h % 12 === 0 ? 12 : h % 12;
  return `${hour}:${String(m).padStart(2, '0')} ${h < 12 ? 'AM' : 'PM'}`;
}

/** "HH:MM" on a 12-hour clock; 09:00 when missing or unreadable. */
export function clockText(time: string | undefined): string {
  const m = /^(\d{1,2}):(\d{2})/.exec(time ?? '');
  if (!m) return clock(9, 0);
  return clock(Number(m[1]) % 24, Number(m[2]));
}

export function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  return `${n}${['th', 'st', 'nd', 'rd'][n % 10] ?? 'th'}`;
}

function joinAnd(items: string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

/** The wording of a timetable rule. */
export function ruleText(rule: Rule | null | undefined): string {
  const r = rule ?? {};
  const at = clockText(r.time);
  switch (r.freq) {
    case 'weekdays':
      return `Every weekday at ${at}`;
    case 'weekly': {
      const days = r.days ?? [];
      if (days.length === 2 && days[0] === 5 && days[1] === 6) return `Every weekend day at ${at}`;
      return `Every ${joinAnd(days.map((d) => DAY_NAMES[d] ?? '').filter(Boolean))} at ${at}`;
    }
    case 'monthly': {
      const day = r.day ?? 1;
      return day === -1 ? `Last day of every month at ${at}` : `${ordinal(day)} of every month at ${at}`;
    }
    case 'once': {
      const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(r.at ?? '');
      if (!m) return 'Once';
      const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
      const words = date.toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
      return `Once on ${words} at ${clock(Number(m[4]), Number(m[5]))}`;
    }
    default:
      return `Every day at ${at}`;
  }
}

export type Tone = 'muted' | 'ok' | 'warn' | 'bad';

const LAST_RUN: Record<string, [string, Tone]> = {
  done: ['Done', 'ok'],
  waiting_approval: ['Needs your OK', 'warn'],
  missed: ['Missed', 'warn'],
  stopped_cost_cap: ['Stopped at cost cap', 'warn'],
  skipped_cost_cap: ['Skipped (monthly cap)', 'warn'],
  interrupted: ['Interrupted (Korvi was closed)', 'warn'],
  skipped_paused: ['Skipped (paused or changed)', 'warn'],
};

function shortDate(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  const d = typeof value === 'number' ? new Date(value < 1e12 ? value * 1000 : value) : new Date(String(value));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

/** The line about the last run and its tone. */
export function lastRunLine(lastRun: LastRun | null | undefined): { text: string; tone: Tone } {
  if (!lastRun) return { text: 'Not run yet', tone: 'muted' };
  if (lastRun.status === 'running') return { text: 'Running now…', tone: 'muted' };
  const date = shortDate(lastRun.finished_at || lastRun.started_at);
  const [word, tone] = LAST_RUN[lastRun.status ?? ''] ?? ['Failed', 'bad'];
  return { text: `${word} · ${date}`, tone };
}

/** A dollar amount: three decimals under 0.1, else two. */
export function dollars(value: unknown): string {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  return `$${n.toFixed(n < 0.1 ? 3 : 2)}`;
}

export interface RuleForm {
  freq: Freq;
  time: string;
  days: number[];
  day: number;
  at: string;
}

const FREQS: Freq[] = ['daily', 'weekdays', 'weekly', 'monthly', 'once'];

/** The editor's form values from a schedule's rule. */
export function ruleForm(rule: Rule | null | undefined): RuleForm {
  const r = rule ?? {};
  return {
    freq: FREQS.includes(r.freq as Freq) ? (r.freq as Freq) : 'daily',
    time: r.time || '09:00',
    days: Array.isArray(r.days) ? r.days : [0],
    day: typeof r.day === 'number' ? r.day : 1,
    at: r.at ?? '',
  };
}

/** The rule sent on save: only what its frequency uses, weekly days once each and in order. */
export function normaliseRule(f: RuleForm): Rule {
  switch (f.freq) {
    case 'once':
      return { freq: 'once', at: f.at };
    case 'weekly':
      return { freq: 'weekly', time: f.time, days: [...new Set(f.days)].sort((a, b) => a - b) };
    case 'monthly':
      return { freq: 'monthly', time: f.time, day: f.day };
    default:
      return { freq: f.freq, time: f.time };
  }
}

/** Why a rule or a cost cap cannot be saved, or null when it can. */
export function editorProblem(rule: Rule, caps: { run: unknown; month: unknown }): string | null {
  if (rule.freq === 'weekly' && !(rule.days ?? []).length) return 'Pick at least one day.';
  if (rule.freq === 'once' && !/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/.test(rule.at ?? '')) return 'Pick a date and time.';
  if (rule.freq !== 'once' && !/^([01]\d|2[0-3]):[0-5]\d$/.test(rule.time ?? '')) return 'Pick a time.';
  for (const v of [caps.run, caps.month])
    if (typeof v !== 'number' || !Number.isFinite(v) || v < 0.01) return 'Cost caps must be at least $0.01.';
  return null;
}
