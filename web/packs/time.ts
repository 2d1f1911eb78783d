// "3 min ago" texts shared by the pack screens, the notices and the bell.

const SECONDS_BELOW = 1e12;

/** Seconds or milliseconds since the epoch (values below 10^12 count as seconds) as a short age. */
export function relativeTime(t: number | null | undefined, now: number = Date.now()): string {
  if (!t) return 'a while ago';
  const ms = t < SECONDS_BELOW ? t * 1000 : t;
  const age = Math.max(0, Math.round((now - ms) / 1000));
  if (age < 60) return 'just now';
  if (age < 3600) return `${Math.round(age / 60)} min ago`;
  if (age < 172_800) return `${Math.round(age / 3600)} h ago`;
  return `${Math.round(age / 86_400)} days ago`;
}
