// What the painters need from the chart: pixels of times and prices, the pane size and colours.

import type { ChartColors } from '../chart/colors';

export interface Geometry {
  /** Pixel of a time in ms, or null. */
  x: (ms: number) => number | null;
  /** Pixel of a price, or null. */
  y: (price: number) => number | null;
  width: number;
  height: number;
  colors: ChartColors;
  decimals: number;
  pixelsPerBar: number;
}
