// Words about home devices that the home connections and the home card share.

/** How long ago a device or connection was last read, from its time text. */
export function updatedAgo(updatedAt: unknown, now: number = Date.now()): string {
  const t = typeof updatedAt === 'string' || typeof updatedAt === 'number' ? new Date(updatedAt).getTime() : NaN;
  if (!updatedAt || Number.isNaN(t)) return 'not updated yet';
  const s = Math.max(0, (now - t) / 1000);
  if (s < 45) return 'updated just now';
  if (s < 3600) return `updated ${Math.round(s / 60)} min ago`;
  if (s < 86_400) return `updated ${Math.round(s / 3600)} h ago`;
  return `updated ${Math.round(s / 86_400)} d ago`;
}

// [verb when the device is at rest (closed, locked, disarmed, off), verb otherwise]
const VERBS: Record<string, readonly [string, string]> = {
  lock: ['Unlock', 'Lock'],
  garage: ['Open', 'Close'],
  gate: ['Open', 'Close'],
  door: ['Open', 'Close'],
  // A disarmed alarm is at rest, so Arm comes first.
  alarm: ['Arm', 'Disarm'],
  camera: ['Turn on', 'Turn off'],
};

/** What "Ask Korvi" asks for on a lock, door, alarm or camera row, by its current state. */
export function securityAction(kind: string, name: string, summary: unknown): string {
  const s = String(summary ?? '').toLowerCase();
  const [atRest, active] = VERBS[kind] ?? ['Check', 'Check'];
  const resting = kind === 'lock' ? s.includes('locked') && !s.includes('unlocked') : /closed|disarmed|off/.test(s);
  return `${resting ? atRest : active} the ${name}`;
}
