import { SPARK_H, SPARK_W, sparkPath } from './sparkPath';

export function Sparkline(props: { values: readonly number[]; label: string; format?: (value: number) => string }) {
  const { values, label, format = String } = props;
  const finite = values.filter((v) => Number.isFinite(v));
  const last = finite.length ? format(finite[finite.length - 1]) : null;
  const { line, area } = sparkPath(values);
  return (
    <figure className="sparkline" aria-label={`${label}: ${last ?? 'no data yet'}`}>
      <figcaption>
        {label} <b>{last ?? '—'}</b>
      </figcaption>
      <svg viewBox={`0 0 ${SPARK_W} ${SPARK_H}`} width="100%" height={SPARK_H} preserveAspectRatio="none" aria-hidden="true">
        {area && <path className="spark-fill" d={area} />}
        {line && <path className="spark-line" d={line} fill="none" />}
      </svg>
    </figure>
  );
}
