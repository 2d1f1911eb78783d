import { cleanup, render, screen, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import MyAnalysts from './MyAnalysts';
import { outcomeLine } from './posts';
import { scoreFooter, scoreRows, type Scorecard } from './ScorecardView';
import { AnalystViewLine, AnalystViewPanel } from './ViewPanel';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('followed analysts', () => {
  it.each([
    [{ result: 'hit', move_pct: 2.5 }, 'Outcome: played out · +2.5% their way'],
    [{ result: 'miss', move_pct: -1 }, "Outcome: didn't play out · -1.0% their way"],
    [{ result: 'odd' }, 'Outcome: odd'],
  ])('says %o as %s', (o, text) => {
    expect(outcomeLine(o)).toBe(text);
  });

  it('shows the first 30 of 45 calls and links only web addresses', async () => {
    vi.spyOn(TraderApiClient, 'analysts').mockResolvedValue({ analysts: [{ id: 1, handle: 'ada', link: 'javascript:alert(1)' }] });
    const calls = Array.from({ length: 45 }, (_, i) => ({ id: i, handle: 'ada', summary: `call ${i}` }));
    vi.spyOn(TraderApiClient, 'analystCalls').mockResolvedValue({ calls });
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue({ ok: false }));
    render(
      <ConfirmProvider>
        <MyAnalysts />
      </ConfirmProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Recent calls from @ada' }));
    await screen.findByText('Recent calls');
    expect(screen.getAllByRole('article')).toHaveLength(30);
    expect(screen.queryByRole('link', { name: '@ada' })).toBeNull();
    vi.unstubAllGlobals();
  });
});

describe('an analyst scorecard', () => {
  const card: Scorecard = {
    handle: 'ada',
    min_calls: 20,
    overall: { n: 12, enough: false, baseline: 0.5, avg_move_pct: 1.25, levels_tested: 4, levels_held: 3 },
    by_market: { stocks: { n: 30, enough: true, hit_rate: 0.634, baseline: 0.48, avg_move_pct: -0.5 } },
    by_timeframe: { '1d': { n: 2 }, '2w': { n: 1, enough: true } },
    waiting: 2,
    unclear: 1,
    history: 5,
    deleted: 1,
  };

  it('shows a hit rate only with enough calls and a dash for what is missing', () => {
    expect(scoreRows(card)).toEqual([
      ['All', ['12', 'needs 20', '50%', '+1.3%', '3 of 4']],
      ['Stocks', ['30', '63%', '48%', '-0.5%', '–']],
      ['1D', ['2', 'needs 20', '–', '–', '–']],
      ['2w', ['1', '–', '–', '–', '–']],
    ]);
  });

  it('counts what is left out, naming the rare ones only when there are any', () => {
    expect(scoreFooter(card)).toBe('2 waiting for their horizon · 1 unclear (not counted) · 5 read after the fact (not counted) · includes 1 whose posts were later deleted');
  });
});

describe("the analysts' view of a chart", () => {
  const view = { count: 2, line: '2 of your analysts see support here', relation: 'disagree', relation_line: 'They disagree with the engine', drawings: { objects: [{ id: 'a1', type: 'line', role: 'analyst' }] }, calls: [] };

  it.each([
    [view, true, true],
    [{ ...view, count: 0 }, true, false],
    [view, false, false],
  ])('links the line for %o with a handler %s: %s', (v, withHandler, linked) => {
    render(<AnalystViewLine view={v} onOpen={withHandler ? () => {} : undefined} />);
    expect(screen.queryByRole('button', { name: v.line }) !== null).toBe(linked);
    expect(screen.getByText(/They disagree/).className).toContain('warn');
  });

  it('offers their levels only when the view has drawings, and reports the switch', () => {
    const onShow = vi.fn();
    const { rerender } = render(<AnalystViewPanel view={view} showLevels={false} onShowLevels={onShow} />);
    fireEvent.click(screen.getByRole('checkbox', { name: /Show their levels on the chart/ }));
    expect(onShow).toHaveBeenCalledWith(true);
    rerender(<AnalystViewPanel view={{ ...view, drawings: [] }} showLevels={false} onShowLevels={onShow} />);
    expect(screen.queryByRole('checkbox')).toBeNull();
  });
});
