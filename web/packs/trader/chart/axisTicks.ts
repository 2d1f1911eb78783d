// Which bars get a time-axis label and what it says: the first tick step long enough for 80 px,
// and the bars where local time crosses one of its boundaries.

export const LABEL_GAP_PX = 80;

const HOUR = 3600;
const DAY = 86_400;

type Unit = 'hour' | 'day' | 'week' | 'month' | 'year';
interface TickStep {
  unit: Unit;
  k: number;
  seconds: number;
}

const STEPS: TickStep[] = [
  ...[1, 2, 3, 4, 6, 12].map((k) => ({ unit: 'hour' as const, k, seconds: k * HOUR })),
  ...[1, 2].map((k) => ({ unit: 'day' as const, k, seconds: k * DAY })),
  ...[1, 2].map((k) => ({ unit: 'week' as const, k, seconds: k * 7 * DAY })),
  { unit: 'month', k: 1, seconds: 30 * DAY },
  { unit: 'month', k: 3, seconds: 91 * DAY },
  { unit: 'month', k: 6, seconds: 182 * DAY },
  { unit: 'year', k: 1, seconds: 365 * DAY },
  { unit: 'year', k: 5, seconds: 1825 * DAY },
];

export function tickStep(barSpacing: number, stepSeconds: number): TickStep {
  const span = Math.max((LABEL_GAP_PX / Math.max(barSpacing, 1e-9)) * stepSeconds, stepSeconds);
  return STEPS.find((s) => s.seconds >= span) ?? STEPS[STEPS.length - 1];
}

function crosses(step: TickStep, a: Date, b: Date): boolean {
  const sameDate = a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  switch (step.unit) {
    case 'hour':
      return !sameDate || Math.floor(a.getHours() / step.k) !== Math.floor(b.getHours() / step.k);
    case 'day':
      return a.getFullYear() !== b.getFullYear() || a.getMonth() !== b.getMonth() || Math.floor((a.getDate() - 1) / step.k) !== Math.floor((b.getDate() - 1) / step.k);
    case 'week':
      return b.getDay() === 1 && a.getDay() !== 1;
    case 'month':
      return a.getFullYear() !== b.getFullYear() || Math.floor(a.getMonth() / step.k) !== Math.floor(b.getMonth() / step.k);
    default:
      return Math.floor(a.getFullYear() / step.k) !== Math.floor(b.getFullYear() / step.k);
  }
}

export interface AxisTick {
  index: number;
  text: string;
}

const two = (n: number) => String(n).padStart(2, '0');

/**
 * The labels for the visible range `from`..`to` (logical positions) of bars at `times` (seconds),
 * `spacing` px apart with a step of `stepSeconds`.
 */
export function axisTicks(times: readonly number[], from: number, to: number, spacing: number, stepSeconds: number, locale?: string): AxisTick[] {
  const step = tickStep(spacing, stepSeconds);
  const ticks: AxisTick[] = [];
  let lastIndex = -Infinity;
  let prevLabel: Date | null = null;
  const month = (d: Date, opts: Intl.DateTimeFormatOptions) => d.toLocaleDateString(locale, opts);
  const end = Math.min(times.length - 1, Math.floor(to));
  for (let i = Math.max(1, Math.ceil(from)); i <= end; i++) {
    const a = new Date(times[i - 1] * 1000);
    const b = new Date(times[i] * 1000);
    if (!crosses(step, a, b)) continue;
    if ((i - lastIndex) * spacing < LABEL_GAP_PX) continue;
    let text: string;
    if (step.unit === 'hour') {
      const newDay = !prevLabel || prevLabel.toDateString() !== b.toDateString();
      text = newDay ? month(b, { month: 'short', day: 'numeric' }) : `${two(b.getHours())}:${two(b.getMinutes())}`;
    } else if (step.unit === 'day' || step.unit === 'week') {
      text = month(b, { month: 'short', day: 'numeric' });
    } else if (step.unit === 'month') {
      const withYear = !prevLabel || prevLabel.getFullYear() !== b.getFullYear() || b.getMonth() === 0;
      text = month(b, withYear ? { month: 'short', year: 'numeric' } : { month: 'short' });
    } else {
      text = String(b.getFullYear());
    }
    ticks.push({ index: i, text });
    lastIndex = i;
    prevLabel = b;
  }
  return ticks;
}
