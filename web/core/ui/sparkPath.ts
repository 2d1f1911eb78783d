// The sparkline drawing is 120 by 30 units with 2 units of padding; paths are written with one decimal.

export const SPARK_W = 120;
export const SPARK_H = 30;
const PAD = 2;

const num = (v: number) => v.toFixed(1);

/** The line and the filled area under it; both empty when there is no finite value. */
export function sparkPath(values: readonly number[]): { line: string; area: string } {
  const pts = values.filter((v) => Number.isFinite(v));
  if (pts.length === 0) return { line: '', area: '' };
  let coords: [number, number][];
  if (pts.length === 1) {
    coords = [
      [PAD, SPARK_H / 2],
      [SPARK_W - PAD, SPARK_H / 2],
    ];
  } else {
    const min = Math.min(...pts);
    const range = Math.max(...pts) - min || 1;
    const step = (SPARK_W - 2 * PAD) / (pts.length - 1);
    coords = pts.map((v, i) => [PAD + i * step, SPARK_H - PAD - ((v - min) / range) * (SPARK_H - 2 * PAD)]);
  }
  const line = coords.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${num(x)},${num(y)}`).join(' ');
  return { line, area: `${line} L${SPARK_W - PAD},${SPARK_H} L${PAD},${SPARK_H} Z` };
}
