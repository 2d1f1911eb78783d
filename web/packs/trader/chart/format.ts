// Number texts of the trading screens; every one shows an en dash for a missing number.

const DASH = '–';
const MINUS = '−';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** A price put on the tick of a market written with `d` decimals: 11925.506136 → 11925.51. */
export function onTick(v: number, d: number): number {
  const f = 10 ** Math.max(0, Math.min(12, Math.round(d)));
  return Math.round(v * f) / f;
}

export function formatPrice(v: number | null | undefined, d: number): string {
  if (!finite(v)) return DASH;
  return v.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
}

function signOf(v: number, digits: number): string {
  const shown = Math.abs(v).toFixed(digits);
  if (Number(shown) === 0) return shown;
  return (v > 0 ? '+' : MINUS) + shown;
}

export function formatSignedPct(v: number | null | undefined, d = 1): string {
  return finite(v) ? `${signOf(v, d)}%` : DASH;
}

export function formatR(v: number | null | undefined): string {
  return finite(v) ? `${signOf(v, 2)}R` : DASH;
}

export function formatCompact(v: number | null | undefined): string {
  if (!finite(v)) return DASH;
  const a = Math.abs(v);
  if (a >= 1e9) return `${(v / 1e9).toFixed(2)}B`;
  if (a >= 1e6) return `${(v / 1e6).toFixed(2)}M`;
  if (a >= 1e3) return `${(v / 1e3).toFixed(1)}K`;
  return v.toFixed(a < 10 ? 2 : 0);
}

/** An SVG path through the finite values, scaled to the box; empty with fewer than two. */
export function sparklinePath(values: readonly (number | null | undefined)[], width = 72, height = 22): string {
  const pts = values.filter(finite);
  if (pts.length < 2) return '';
  const m = Math.min(...pts);
  const r = Math.max(...pts) - m || 1;
  return pts
    .map((v, i) => {
      const x = ((i / (pts.length - 1)) * width).toFixed(1);
      const y = (height - 1 - ((v - m) / r) * (height - 2)).toFixed(1);
      return `${i === 0 ? 'M' : 'L'}${x},${y}`;
    })
    .join(' ');
}
