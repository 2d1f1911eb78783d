import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Markdown } from '../../messages/markdown/Markdown';
import { ChartsInChat } from './ChartBlock';
import { valueScale } from './geometry';
import { chartTable, formatValue, parseChart, tableText } from './model';

const series = (n: number, points = 3) =>
  Array.from({ length: n }, (_, i) => ({ name: `S${i}`, points: Array.from({ length: points }, (_, k) => ({ label: `L${k}`, value: k + i })) }));
const model = (o: object) => JSON.stringify({ type: 'bar', title: 'T', series: series(1), ...o });
const block = (code: string) => '```korvi-chart\n' + code + '\n```';

afterEach(cleanup);

describe('chart model', () => {
  it.each([
    ['six series', model({ series: series(6) }), true],
    ['seven series', model({ series: series(7) }), false],
    ['a bar with one point', model({ series: series(1, 1) }), true],
    ['a line with one point', model({ type: 'line', series: series(1, 1) }), false],
    ['a pie with a negative value', model({ type: 'pie', series: [{ points: [{ label: 'a', value: 2 }, { label: 'b', value: -1 }] }] }), false],
    ['a pie summing to zero', model({ type: 'pie', series: [{ points: [{ label: 'a', value: 0 }] }] }), false],
    ['a numeric string value', model({ series: [{ points: [{ label: 1, value: ' 12.5 ' }] }] }), true],
    ['a blank string value', model({ series: [{ points: [{ label: 'a', value: ' ' }] }] }), false],
    ['an unknown type', model({ type: 'area' }), false],
  ])('%s: chart %s', (_name, code, ok) => {
    expect(parseChart(code) !== null).toBe(ok);
  });

  it('cleans texts and names unnamed series', () => {
    const c = parseChart(JSON.stringify({ type: 'line', title: '  a\n\n b ', series: [{ points: [{ label: 'x', value: 1 }, { label: 'y', value: 2 }] }] }));
    expect(c?.title).toBe('a b');
    expect(c?.series[0].name).toBe('Series 1');
  });

  it.each([
    [1234.567, '1,235'],
    [12.3456, '12.35'],
    [-2500, '-2,500'],
    [Infinity, ''],
  ])('writes %s as %s', (v, text) => expect(formatValue(v)).toBe(text));

  it('puts ticks on round steps', () => {
    expect(valueScale([0, 87]).ticks).toEqual([0, 25, 50, 75, 100]);
  });

  it('tabulates one row per label with tab-separated copy text', () => {
    const c = parseChart(JSON.stringify({ type: 'bar', x: 'Year', series: [{ name: 'A', points: [{ label: '2024', value: 1 }] }, { name: 'B\tb', points: [{ label: '2025', value: 1500 }] }] }));
    expect(tableText(chartTable(c!))).toBe('Year\tA\tB b\n2024\t1\t\n2025\t\t1,500');
  });
});

describe('chart block', () => {
  it('draws a bar chart as SVG with a description, bars with tooltips and a table on demand', () => {
    const { container } = render(<Markdown text={block(model({ series: series(2) }))} />);
    const svg = screen.getByRole('img');
    expect(svg.getAttribute('aria-label')).toBe('Bar chart: T. 2 series, 3 points. Highest: L2 at 2.');
    expect(container.querySelectorAll('svg rect')).toHaveLength(6);
    expect(container.querySelector('svg rect title')?.textContent).toBe('L0: 0');
    expect([...container.querySelectorAll('.chart-legend li')].map((l) => l.textContent)).toEqual(['S0', 'S1']);
    fireEvent.click(screen.getByRole('button', { name: 'Show table' }));
    expect(container.querySelector('table.chart-table')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Show chart' })).toBeTruthy();
  });

  it('draws a pie with one slice per positive value and a percentage legend', () => {
    const code = JSON.stringify({ type: 'pie', series: [{ points: [{ label: 'a', value: 3 }, { label: 'b', value: 1 }, { label: 'c', value: 0 }] }] });
    const { container } = render(<Markdown text={block(code)} />);
    expect(container.querySelectorAll('svg path')).toHaveLength(2);
    expect([...container.querySelectorAll('.chart-legend li')].map((l) => l.textContent)).toEqual(['a · 75%', 'b · 25%']);
  });

  it.each([
    ['a seven-series block is ordinary code', block(model({ series: series(7) })), 'code'],
    ['a block still arriving is being drawn', block('{"type": "bar", "series": [{"points": [{"label": "a'), 'drawing'],
    ['a block of other JSON is ordinary code', block('[1, 2]'), 'code'],
  ])('%s', (_name, text, kind) => {
    const { container } = render(<Markdown text={text} />);
    expect(container.querySelector('svg')).toBeNull();
    if (kind === 'drawing') expect(container.textContent).toBe('Drawing the chart…');
    else expect(screen.getByRole('button', { name: 'Copy this code' })).toBeTruthy();
  });

  it('shows only the table when charts in chat are off', () => {
    const { container } = render(
      <ChartsInChat.Provider value={false}>
        <Markdown text={block(model({}))} />
      </ChartsInChat.Provider>,
    );
    expect(container.querySelector('svg')).toBeNull();
    expect(container.querySelector('table.chart-table')).not.toBeNull();
  });
});
