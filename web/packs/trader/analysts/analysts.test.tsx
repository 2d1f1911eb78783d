import { cleanup, render, screen, fireEvent, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../../core/confirm';
import { TraderApiClient } from '../client/TraderApiClient';
import MyAnalysts from './MyAnalysts';
import { outcomeLine } from './posts';
import { AnalystPostCard, postedText } from './PostCard';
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

describe('managing the analysts', () => {
  const tab = (analysts: unknown[]) => {
    vi.spyOn(TraderApiClient, 'analysts').mockResolvedValue({ analysts });
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue({ ok: false }));
    render(
      <ConfirmProvider>
        <MyAnalysts />
      </ConfirmProvider>,
    );
  };
  afterEach(() => vi.unstubAllGlobals());

  it('adds a handle with the chosen markets, styles and trust, and keeps those choices for the next', async () => {
    const add = vi.spyOn(TraderApiClient, 'addAnalyst').mockResolvedValue({});
    tab([]);
    await screen.findByText(/^No analysts yet/);
    fireEvent.change(screen.getByRole('textbox', { name: 'X handle' }), { target: { value: ' @ada ' } });
    const form = screen.getByRole('group', { name: 'Markets' });
    fireEvent.click(within(form).getByRole('button', { name: 'Stocks' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Style' })).getByRole('button', { name: 'Swing' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Trust' }), { target: { value: 'high' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add analyst' }));
    await waitFor(() => expect(add).toHaveBeenCalledWith({ handle: '@ada', markets: ['crypto', 'stocks'], styles: ['swing'], trust: 'high' }));
    await waitFor(() => expect((screen.getByRole('textbox', { name: 'X handle' }) as HTMLInputElement).value).toBe(''));
    expect(form.querySelectorAll('[aria-pressed="true"]')).toHaveLength(2);
  });

  it.each([
    ['a market chip', () => fireEvent.click(within(screen.getByRole('group', { name: 'Markets for @ada' })).getByRole('button', { name: 'Stocks' })), { markets: ['crypto', 'stocks'] }],
    ['a style chip', () => fireEvent.click(within(screen.getByRole('group', { name: 'Style for @ada' })).getByRole('button', { name: 'Swing' })), { styles: ['macro', 'swing'] }],
    ['the trust', () => fireEvent.change(screen.getByRole('combobox', { name: 'Trust in @ada' }), { target: { value: 'low' } }), { trust: 'low' }],
    ['Following', () => fireEvent.click(screen.getByRole('checkbox', { name: 'Following' })), { enabled: false }],
  ])('sends a change of %s at once and reloads the list', async (_name, change, sent) => {
    const update = vi.spyOn(TraderApiClient, 'updateAnalyst').mockResolvedValue({});
    tab([{ id: 7, handle: 'ada', markets: ['crypto'], styles: ['macro'], trust: 'normal', enabled: true }]);
    await screen.findByRole('group', { name: 'Markets for @ada' });
    change();
    await waitFor(() => expect(update).toHaveBeenCalledWith(7, sent));
    await waitFor(() => expect(TraderApiClient.analysts).toHaveBeenCalledTimes(2));
  });
});

describe('a post card', () => {
  const call = { id: 1, analyst_id: 3, handle: 'ada', url: 'https://x.com/ada/status/1', posted_at: 1_700_000_000, summary: 'Long BTC', live: true, status: 'counted', post: { text: 'BTC long', has_image: true } };

  it('heads the post with the avatar, the name and the posting time linked to the post, and the X mark', () => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue({ ok: false }));
    render(<AnalystPostCard call={call} />);
    expect(screen.getByText('@ada', { selector: 'strong' })).toBeTruthy();
    expect(screen.getByText('A')).toBeTruthy();
    expect(screen.getByRole('link', { name: postedText(1_700_000_000) }).getAttribute('title')).toBe('Open the post on X');
    expect(screen.getByRole('img', { name: 'X' })).toBeTruthy();
    expect(screen.getByText(/Has a chart image/).textContent).toBe(' Has a chart image · see it on X');
    vi.unstubAllGlobals();
  });

  it.each([
    [{ live: false, status: 'counted' }, "Read after the fact (history), so it isn't in the scorecard."],
    [{ status: 'unclear', unclear_reason: 'no level', live: false }, 'Not counted: no level.'],
  ])('a call %o says "%s"', (over: { live: boolean; status: string; unclear_reason?: string }, line) => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue({ ok: false }));
    render(<AnalystPostCard call={{ ...call, ...over }} />);
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryAllByText(/Read after the fact/)).toHaveLength(over.status === 'unclear' ? 0 : 1);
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
