// The chart engine, loaded as its own chunk on first use together with the charting library.

export { ChartController, type ChartStyle, type Readout } from './chart/ChartController';
export { BarTimeMapper } from './chart/mapper';
export { TimeAxisLabels } from './chart/TimeAxisLabels';
export { chartColors, withAlpha, type ChartColors } from './chart/colors';
export { BarColumns } from './chart/columns';
export { decodeCandles, decodeSeries, mergeOlderBars, type Bar, type CandleColumns, type SeriesColumns } from './chart/decode';
export { emaSeries, macdSeries, rsiSeries } from './chart/indicators';
export { formatCompact, formatPrice, formatR, formatSignedPct, sparklinePath } from './chart/format';
export * from './chart/tables';
export { DrawingLayer } from './drawings/DrawingLayer';
export { DRAWINGS_SCHEMA, type DrawingObject, type DrawingSet } from './drawings/objects';
export { CandleCache, candleCache } from './cache/CandleCache';
export { cachedReadSnapshot, renderReadSnapshot, type ChartRead } from './cache/snapshot';
