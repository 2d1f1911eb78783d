// The home and car cards' sentences that depend on data: data ages, pairing problems, dates.

/** How old the car's last reading is, from `age_s`. */
export function carDataAge(ageS: unknown): string {
  if (typeof ageS !== 'number' || !Number.isFinite(ageS) || ageS < 0) return 'never checked';
  if (ageS < 60) return 'just now';
  const n = Math.round(ageS / 60);
  if (n < 60) return `${n} ${n === 1 ? 'minute' : 'minutes'} ago`;
  const h = Math.round(n / 60);
  if (h < 48) return `${h} ${h === 1 ? 'hour' : 'hours'} ago`;
  return `${Math.round(h / 24)} days ago`;
}

const UNREACHABLE = /couldn't talk to the bridge|didn't answer|time ?out|timed out|unreachable|refused|connect/i;

/** What went wrong pairing the bridge at `ip`, from the failure's text (status prefix removed). */
export function huePairProblem(errorText: string, ip: string): string {
  const text = errorText.replace(/^\d{3}: /, '').trim();
  if (/press the button/i.test(text)) return "The bridge button wasn't pressed in time. Press it and click Continue within 30 seconds.";
  if (!text || UNREACHABLE.test(text)) return `Korvi couldn't reach the bridge at ${ip}.`;
  return text;
}

/** "until Saturday, Jun 14" from a text that begins with a date; the date is the user's own day. */
export function awayUntilText(until: unknown): string {
  const m = typeof until === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(until) : null;
  if (!m) return '';
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const day = new Date(y, mo - 1, d);
  if (day.getFullYear() !== y || day.getMonth() !== mo - 1 || day.getDate() !== d) return '';
  const weekday = day.toLocaleDateString('en-US', { weekday: 'long' });
  const month = day.toLocaleDateString('en-US', { month: 'short' });
  return `until ${weekday}, ${month} ${d}`;
}

/** A short weekday with the hour and two-digit minute, in the user's locale. */
export function shortWhen(at: unknown): string {
  const t = typeof at === 'string' || typeof at === 'number' ? new Date(at) : null;
  if (!t || Number.isNaN(t.getTime())) return '';
  return t.toLocaleString(undefined, { weekday: 'short', hour: 'numeric', minute: '2-digit' });
}

/** Lights over every room of the home view. */
export function lightCount(home: unknown): number {
  const rooms = (home as { rooms?: unknown } | null)?.rooms;
  if (!Array.isArray(rooms)) return 0;
  let n = 0;
  for (const room of rooms) {
    const devices = (room as { devices?: unknown } | null)?.devices;
    if (Array.isArray(devices)) n += devices.filter((d) => (d as { kind?: unknown } | null)?.kind === 'light').length;
  }
  return n;
}
