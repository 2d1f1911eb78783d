// The JSON of a `korvi-chart` block: what counts as a chart, how its values are written, and the
// table and text forms of its data.

export type ChartType = 'line' | 'bar' | 'pie';

export interface ChartPoint {
  label: string;
  value: number;
}

export interface ChartSeries {
  name: string;
  points: ChartPoint[];
}

export interface ChartModel {
  type: ChartType;
  title: string;
  x: string;
  y: string;
  series: ChartSeries[];
}

function clip(v: unknown, max: number): string {
  if (typeof v !== 'string' && typeof v !== 'number') return '';
  return Array.from(String(v).replace(/\s+/g, ' ').trim()).slice(0, max).join('');
}

function valueOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/** A chart model from a block's code, or null when it is not a chart. */
export function parseChart(code: string): ChartModel | null {
  let raw: unknown;
  try {
    raw = JSON.parse(code);
  } catch {
    return null;
  }
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  if (r.type !== 'line' && r.type !== 'bar' && r.type !== 'pie') return null;
  if (!Array.isArray(r.series) || r.series.length < 1 || r.series.length > 6) return null;
  const series: ChartSeries[] = [];
  for (const [i, s] of r.series.entries()) {
    if (!s || typeof s !== 'object' || !Array.isArray((s as { points?: unknown }).points)) return null;
    const pts = (s as { points: unknown[] }).points;
    if (pts.length < 1 || pts.length > 60) return null;
    const points: ChartPoint[] = [];
    for (const p of pts) {
      if (!p || typeof p !== 'object') return null;
      const { label, value } = p as { label?: unknown; value?: unknown };
      if (typeof label !== 'string' && typeof label !== 'number') return null;
      const v = valueOf(value);
      if (v === null) return null;
      points.push({ label: clip(label, 40), value: v });
    }
    series.push({ name: clip((s as { name?: unknown }).name, 40) || `Series ${i + 1}`, points });
  }
  const type = r.type;
  if (type === 'line' && series[0].points.length < 2) return null;
  if (type === 'pie') {
    const values = series[0].points.map((p) => p.value);
    if (values.some((v) => v < 0) || !(values.reduce((a, b) => a + b, 0) > 0)) return null;
    return { type, title: clip(r.title, 80), x: '', y: '', series: [series[0]] };
  }
  return { type, title: clip(r.title, 80), x: clip(r.x, 40), y: clip(r.y, 40), series };
}

/** The code still looks like a JSON object being written (the reply is streaming). */
export function unfinishedObject(code: string): boolean {
  const t = code.trim();
  if (!t.startsWith('{')) return false;
  let depth = 0;
  let inString = false;
  let escaped = false;
  for (const ch of t) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
    } else if (ch === '"') inString = true;
    else if (ch === '{' || ch === '[') depth++;
    else if (ch === '}' || ch === ']') depth--;
  }
  return inString || depth > 0;
}

const WHOLE = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
const SMALL = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 });

export function formatValue(v: number): string {
  if (!Number.isFinite(v)) return '';
  return Math.abs(v) >= 1000 ? WHOLE.format(v) : SMALL.format(v);
}

export interface ChartTable {
  head: string[];
  rows: string[][];
}

export function chartTable(model: ChartModel): ChartTable {
  const labels: string[] = [];
  for (const s of model.series) for (const p of s.points) if (!labels.includes(p.label)) labels.push(p.label);
  const first = model.type === 'pie' ? 'Slice' : model.x || 'Label';
  return {
    head: [first, ...model.series.map((s) => s.name)],
    rows: labels.map((label) => [
      label,
      ...model.series.map((s) => {
        const p = s.points.find((q) => q.label === label);
        return p ? formatValue(p.value) : '';
      }),
    ]),
  };
}

/** The table as tab-separated text, one line per row. */
export function tableText(t: ChartTable): string {
  const cell = (c: string) => c.replace(/[\t\r\n]+/g, ' ');
  return [t.head, ...t.rows].map((row) => row.map(cell).join('\t')).join('\n');
}

const TYPE_NAMES: Record<ChartType, string> = { line: 'Line chart', bar: 'Bar chart', pie: 'Pie chart' };

export function chartDescription(model: ChartModel): string {
  const points = model.series[0].points;
  const top = points.reduce((a, b) => (b.value > a.value ? b : a));
  const head = TYPE_NAMES[model.type] + (model.title ? `: ${model.title}` : '');
  return `${head}. ${model.series.length} series, ${points.length} points. Highest: ${top.label} at ${formatValue(top.value)}.`;
}
