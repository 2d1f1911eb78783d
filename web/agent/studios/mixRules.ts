// How a mix report reads: values with their units, which ones are a problem or need watching, the
// mono check, key and tempo, band bar heights and what a platform's loudness target does to it.

export type Level = 'fine' | 'watch' | 'problem';
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function withUnit(v: unknown, unit: string): string {
  const n = num(v);
  return n === null ? '--' : `${n.toFixed(1)} ${unit}`;
}

export function peakLevel(v: unknown): Level {
  const n = num(v);
  if (n !== null && n > 0) return 'problem';
  return n === null || n > -1 ? 'watch' : 'fine';
}

export const clipLevel = (v: unknown): Level => ((num(v) ?? 0) > 0 ? 'problem' : 'fine');

export function monoLevel(v: unknown): Level {
  const n = num(v);
  if (n === null) return 'fine';
  return n > 6 ? 'problem' : n > 3 ? 'watch' : 'fine';
}

export function monoText(v: unknown): string {
  const n = num(v);
  if (n === null) return 'mono file';
  return n > 3 ? `loses ${n.toFixed(1)} dB` : 'mono-safe';
}

export function keyTempo(key: unknown, bpm: unknown): string | null {
  const k = typeof key === 'string' && key ? key : null;
  const b = num(bpm);
  if (k === null && b === null) return null;
  return `${k ?? 'unclear'} · ${b === null ? 'unclear' : `${Math.round(b)} BPM`}`;
}

export function bandBars(bands: unknown): { name: string; height: number }[] {
  if (!bands || typeof bands !== 'object') return [];
  const entries = Object.entries(bands as Record<string, unknown>).filter((e): e is [string, number] => num(e[1]) !== null);
  const loudest = Math.max(...entries.map(([, v]) => v));
  return entries.map(([name, v]) => ({ name: name.replace(/\s*\([^)]*\)/g, '').trim(), height: Math.max(4, 100 + (v - loudest) * 2.5) }));
}

export function playbackChange(v: unknown): string {
  const n = num(v);
  if (n === null) return '--';
  if (Math.abs(n) < 0.25) return 'about the same';
  return n < 0 ? `turned down ${Math.abs(n).toFixed(1)} dB` : `turned up to ${n.toFixed(1)} dB (if peaks allow)`;
}

export function minutesSeconds(v: unknown): string {
  const n = Math.max(0, Math.round(num(v) ?? 0));
  return `${Math.floor(n / 60)}:${String(n % 60).padStart(2, '0')}`;
}
