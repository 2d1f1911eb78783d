// The derivatives panes of a chart: cached per candle key for 30 s across the page, fetched when
// missing or older, with a note for panes that have little or no recorded history.

import { useEffect, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import type { ChartController } from '../chart/ChartController';
import { decodeSeries, type DecodedSeries, type SeriesColumns } from '../chart/decode';
import { paneIndicators, type IndicatorFlags } from '../chart/tables';
import { keyOf, type ChartKey } from './candles';
import { CHART_TEXTS, fill } from './texts';

interface Coverage {
  known?: number;
}
interface PaneEntry {
  at: number;
  data: DecodedSeries;
  coverage: Record<string, Coverage>;
}

const FRESH_MS = 30_000;
const LIMIT = 24;
const paneCache = new Map<string, PaneEntry>();

const coverageName = { oi: 'oi', funding: 'funding_8h_pct', flow: 'perp_volume', cvd: 'cvd' } as const;

export function paneNotes(flags: IndicatorFlags, coverage: Record<string, Coverage>): string {
  const notes: string[] = [];
  for (const p of paneIndicators) {
    if (!flags[p]) continue;
    const c = coverage[coverageName[p]];
    if (!c || typeof c.known !== 'number' || c.known >= 30) continue;
    const label = CHART_TEXTS.paneLabels[p];
    notes.push(c.known === 0 ? fill(CHART_TEXTS.paneNone, { label }) : fill(CHART_TEXTS.paneFew, { label, known: c.known }));
  }
  return notes.join(' · ');
}

export function usePanes(ctl: ChartController | null, k: ChartKey, flags: IndicatorFlags, compact: boolean): string {
  const [note, setNote] = useState('');
  const anyOn = paneIndicators.some((p) => flags[p]);
  const key = keyOf(k);
  useEffect(() => {
    if (!ctl) return;
    if (compact || !anyOn) {
      ctl.setPaneSeries(null);
      setNote('');
      return;
    }
    let live = true;
    const cached = paneCache.get(key);
    if (cached) {
      ctl.setPaneSeries(cached.data);
      setNote(paneNotes(flags, cached.coverage));
    }
    if (cached && Date.now() - cached.at < FRESH_MS) return;
    TraderApiClient.series<SeriesColumns & { coverage?: Record<string, Coverage> }>(k.symbol, k.market, k.timeframe, 1500).then(
      (cols) => {
        const entry = { at: Date.now(), data: decodeSeries(cols), coverage: cols.coverage ?? {} };
        paneCache.delete(key);
        paneCache.set(key, entry);
        while (paneCache.size > LIMIT) paneCache.delete(paneCache.keys().next().value as string);
        if (!live) return;
        ctl.setPaneSeries(entry.data);
        setNote(paneNotes(flags, entry.coverage));
      },
      () => live && setNote(CHART_TEXTS.paneFailed),
    );
    return () => {
      live = false;
    };
    // The flags object changes on every toggle; the pane set is what matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ctl, key, compact, anyOn, paneIndicators.map((p) => flags[p]).join()]);
  return note;
}
