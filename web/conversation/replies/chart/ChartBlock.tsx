// A `korvi-chart` block of a reply drawn as an SVG chart, with its data table one press away.

import { createContext, useContext, useState, type ReactNode } from 'react';
import { useCopied } from '../useCopied';
import { copyText } from '../../../core/bridge';
import { AREA, PIE, barRects, labelEvery, pieSlices, plotOf, shortLabel } from './geometry';
import { type ChartModel, chartDescription, chartTable, formatValue, parseChart, tableText, unfinishedObject } from './model';

/** The personal setting for charts in chat; on unless the main screen says otherwise. */
export const ChartsInChat = createContext(true);

const colour = (i: number) => `var(--chart-${(i % 6) + 1})`;

function DataTable({ model }: { model: ChartModel }) {
  const t = chartTable(model);
  return (
    <table className="chart-table">
      <thead>
        <tr>
          {t.head.map((h, i) => (
            <th key={i}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {t.rows.map((row, r) => (
          <tr key={r}>
            {row.map((c, i) => (
              <td key={i}>{c}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function AxisChart({ model }: { model: ChartModel }) {
  const plot = plotOf(model);
  const every = labelEvery(plot.labels.length);
  const bottom = AREA.height - AREA.bottom;
  const marks: ReactNode[] = [];
  if (model.type === 'bar') {
    plot.labels.forEach((label, i) => {
      const values = model.series.map((s) => s.points.find((p) => p.label === label)?.value ?? null);
      barRects(plot, i, values).forEach((r, k) => {
        if (!r) return;
        marks.push(
          <rect key={`${i}-${k}`} x={r.x} y={r.y} width={r.width} height={r.height} rx={3} fill={colour(k)}>
            <title>{`${label}: ${formatValue(values[k] as number)}`}</title>
          </rect>,
        );
      });
    });
  } else {
    model.series.forEach((s, k) => {
      const pts = s.points.map((p) => [plot.x(plot.labels.indexOf(p.label)), plot.y(p.value)] as const);
      marks.push(
        <polyline key={`l${k}`} points={pts.map((p) => p.join(',')).join(' ')} fill="none" stroke={colour(k)} strokeWidth={2.25} strokeLinejoin="round" strokeLinecap="round" />,
      );
      s.points.forEach((p, i) =>
        marks.push(
          <circle key={`d${k}-${i}`} cx={pts[i][0]} cy={pts[i][1]} r={3.2} fill={colour(k)}>
            <title>{`${p.label}: ${formatValue(p.value)}`}</title>
          </circle>,
        ),
      );
    });
  }
  return (
    <>
      {plot.scale.ticks.map((t) => (
        <g key={t} className="chart-grid">
          <line x1={AREA.left} x2={AREA.width - AREA.right} y1={plot.y(t)} y2={plot.y(t)} />
          <text x={AREA.left - 6} y={plot.y(t)} textAnchor="end" dominantBaseline="middle">
            {formatValue(t)}
          </text>
        </g>
      ))}
      {plot.labels.map((label, i) =>
        i % every === 0 ? (
          <text key={`x${i}`} className="chart-label" x={plot.x(i)} y={bottom + 14} textAnchor="middle">
            {shortLabel(label)}
          </text>
        ) : null,
      )}
      {marks}
      {model.x && (
        <text className="chart-axis-name" x={AREA.left + (AREA.width - AREA.left - AREA.right) / 2} y={AREA.height - 6} textAnchor="middle">
          {model.x}
        </text>
      )}
      {model.y && (
        <text className="chart-axis-name" transform={`translate(12 ${AREA.top + (bottom - AREA.top) / 2}) rotate(-90)`} textAnchor="middle">
          {model.y}
        </text>
      )}
    </>
  );
}

function PieChart({ model }: { model: ChartModel }) {
  return (
    <>
      {pieSlices(model).map((s, i) => (
        <path key={i} d={s.path} fill={colour(i)}>
          <title>{`${s.label}: ${formatValue(s.value)} (${s.percent}%)`}</title>
        </path>
      ))}
    </>
  );
}

function Legend({ model }: { model: ChartModel }) {
  const items =
    model.type === 'pie'
      ? pieSlices(model).map((s) => `${s.label} · ${s.percent}%`)
      : model.series.length >= 2
        ? model.series.map((s) => s.name)
        : [];
  if (items.length === 0) return null;
  return (
    <ul className="chart-legend">
      {items.map((t, i) => (
        <li key={i}>
          <span className="chart-swatch" style={{ background: colour(i) }} aria-hidden="true" />
          {t}
        </li>
      ))}
    </ul>
  );
}

function Chart({ model }: { model: ChartModel }) {
  const [asTable, setAsTable] = useState(false);
  const [copied, markCopied] = useCopied();
  const pie = model.type === 'pie';
  return (
    <figure className="chart-block" data-testid="chart-block">
      {model.title && <figcaption>{model.title}</figcaption>}
      {asTable ? (
        <DataTable model={model} />
      ) : (
        <svg
          className={pie ? 'chart-svg pie' : 'chart-svg'}
          viewBox={pie ? `0 0 ${PIE.size} ${PIE.size}` : `0 0 ${AREA.width} ${AREA.height}`}
          role="img"
          aria-label={chartDescription(model)}
        >
          {pie ? <PieChart model={model} /> : <AxisChart model={model} />}
        </svg>
      )}
      <Legend model={model} />
      <div className="chart-actions">
        <button type="button" className="link-button" onClick={() => setAsTable((t) => !t)}>
          {asTable ? 'Show chart' : 'Show table'}
        </button>
        <button
          type="button"
          className="link-button"
          onClick={() => void copyText(tableText(chartTable(model))).then((ok) => ok && markCopied())}
        >
          {copied ? 'Copied' : 'Copy data'}
        </button>
      </div>
    </figure>
  );
}

/** A block drawn as a chart (or as "Drawing the chart…"); anything else is shown as ordinary code. */
export const drawsAsChart = (code: string) => parseChart(code) !== null || unfinishedObject(code);

/** The block as a chart, or "Drawing the chart…" while its JSON is still arriving. */
export function ChartBlock({ code }: { code: string }) {
  const chartsOn = useContext(ChartsInChat);
  const model = parseChart(code);
  if (!model) {
    return (
      <p className="chart-drawing muted" role="status">
        Drawing the chart…
      </p>
    );
  }
  if (!chartsOn) return <DataTable model={model} />;
  return <Chart model={model} />;
}
