// Chart colours, read from the page's theme tokens each time a chart is built or the theme changes.

export const roleNames = [
  'support', 'resistance', 'pattern', 'trend', 'level', 'entry', 'stop', 'target', 'info', 'volume', 'fibonacci', 'bull', 'bear',
  'invalidation', 'user', 'analyst',
] as const;
export type Role = (typeof roleNames)[number];

const ROLE_FALLBACK: Record<Role, string> = {
  support: '#78c4a0',
  target: '#78c4a0',
  bull: '#78c4a0',
  resistance: '#e5707b',
  stop: '#e5707b',
  bear: '#e5707b',
  pattern: '#c7cacf',
  analyst: '#c7cacf',
  trend: '#d9b26a',
  invalidation: '#d9b26a',
  level: '#98a0ad',
  entry: '#eceef1',
  info: '#c9ccd3',
  volume: '#6b7280',
  fibonacci: '#b9bdc3',
  user: '#e8eaee',
};

export interface ChartColors {
  background: string;
  text: string;
  faint: string;
  crosshair: string;
  grid: string;
  border: string;
  font: string;
  up: string;
  down: string;
  volumeUp: string;
  volumeDown: string;
  ema20: string;
  ema50: string;
  ema200: string;
  rsi: string;
  macd: string;
  signal: string;
  roles: Record<Role, string>;
  golden: string;
  labelBg: string;
}

/** A hex or rgb colour at the given alpha; anything else unchanged. */
export function withAlpha(colour: string, a: number): string {
  const c = colour.trim();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(c);
  if (hex) {
    const h = hex[1].length === 3 ? [...hex[1]].map((x) => x + x).join('') : hex[1];
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
    return `rgba(${r}, ${g}, ${b}, ${a})`;
  }
  const fn = /^rgba?\(\s*([^,\s]+)\s*,\s*([^,\s]+)\s*,\s*([^,\s)]+)/i.exec(c);
  if (fn) return `rgba(${fn[1]}, ${fn[2]}, ${fn[3]}, ${a})`;
  return colour;
}

export function chartColors(root: Element = document.documentElement): ChartColors {
  const style = getComputedStyle(root);
  const token = (name: string, fallback?: string) => style.getPropertyValue(name).trim() || fallback || '#888';
  const up = token('--up', '#78c4a0');
  const down = token('--down', '#e5707b');
  const roles = Object.fromEntries(roleNames.map((r) => [r, token(`--role-${r}`, ROLE_FALLBACK[r])])) as Record<Role, string>;
  const faint = token('--text-faint', '#8d94a1');
  return {
    background: token('--surface-0', '#0c0c0f'),
    text: token('--text-muted', '#98a0ad'),
    faint,
    crosshair: faint,
    grid: token('--border', 'rgba(255,255,255,0.08)'),
    border: token('--border-strong', 'rgba(255,255,255,0.17)'),
    font: token('--font-ui', "'Inter Tight', system-ui, sans-serif"),
    up,
    down,
    volumeUp: withAlpha(up, 0.45),
    volumeDown: withAlpha(down, 0.45),
    ema20: token('--ema-20', '#d9b26a'),
    ema50: token('--ema-50', '#c7cacf'),
    ema200: token('--ema-200', '#98a0ad'),
    rsi: token('--role-pattern', '#c7cacf'),
    macd: token('--accent', '#eceef1'),
    signal: token('--ema-20', '#d9b26a'),
    roles,
    golden: token('--role-golden', '#d9b26a'),
    labelBg: token('--surface-1', '#121316'),
  };
}

/** A drawing role's colour; an unknown role draws in the text colour. */
export function roleColor(colors: ChartColors, role: string | undefined): string {
  return (role && (colors.roles as Record<string, string>)[role]) || colors.text;
}
