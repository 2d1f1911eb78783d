import { afterEach, describe, expect, it, vi } from 'vitest';
import { callOf, fakeFetch, json, networkFailure, text } from '../../../core/fakeFetch.testkit';
import * as usage from '../../../core/usage';
import { TraderApiClient as trader } from './TraderApiClient';
import { TraderError, UNREACHABLE, toTraderError } from './errors';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('trader errors', () => {
  it.each([
    ['404 with a string', new Error('404: No such read'), 'not_found', 'No such read', null],
    ['503 with an object', new Error('503: {"kind":"offline","message":"Engine down","last_ok":1700000000}'), 'offline', 'Engine down', 1700000000],
    ['an object without message', new Error('500: {"kind":"stale"}'), 'error', '{"kind":"stale"}', null],
    ['an object without kind', new Error('409: {"message":"Busy"}'), 'error', 'Busy', null],
    ['a network failure', new Error('Load failed'), 'offline', 'Load failed', null],
    ['an empty failure', new Error(''), 'offline', UNREACHABLE, null],
  ])('%s', (_what, err, kind, message, lastOk) => {
    const e = toTraderError(err);
    expect(e).toBeInstanceOf(TraderError);
    expect([e.kind, e.message, e.lastOk]).toEqual([kind, message, lastOk]);
  });

  it('maps what the backend answers through the request wrapper', async () => {
    fakeFetch(json({ detail: { kind: 'offline', message: 'Engine down', last_ok: 5 } }, 503));
    await expect(trader.markets()).rejects.toMatchObject({ kind: 'offline', message: 'Engine down', lastOk: 5 });
    fakeFetch(networkFailure());
    await expect(trader.seen()).rejects.toMatchObject({ kind: 'offline' });
  });
});

describe('trader operations on the wire', () => {
  type Row = [string, () => Promise<unknown>, string, unknown?];
  const rows: Row[] = [
    ['candles without before', () => trader.candles('BTC/USD', 'spot', '1h'), 'GET /v1/trader/candles?symbol=BTC%2FUSD&kind=spot&timeframe=1h&limit=1500'],
    ['candles before', () => trader.candles('BTC', 'perp', '4h', 1700, 400), 'GET /v1/trader/candles?symbol=BTC&kind=perp&timeframe=4h&before=1700&limit=400'],
    ['series', () => trader.series('ETH', 'perp', '1d'), 'GET /v1/trader/series?symbol=ETH&kind=perp&timeframe=1d&limit=1500'],
    ['drawings', () => trader.drawings('ETH', 'spot'), 'GET /v1/trader/drawings?symbol=ETH&market=spot'],
    ['setups with filters', () => trader.setups({ market: 'spot', type: '', include_dismissed: true }), 'GET /v1/trader/setups?market=spot&include_dismissed=true'],
    ['setup', () => trader.setup('a/b'), 'GET /v1/trader/setups/a%2Fb'],
    ['dismiss', () => trader.dismiss('s1', false), 'POST /v1/trader/setups/s1/dismiss?on=false'],
    ['watch checked', () => trader.watchChecked('BTC', true), 'POST /v1/trader/watchlist/BTC/checked?on=true'],
    ['new alert', () => trader.saveUserAlert({ symbol: 'BTC', price: 1 }), 'POST /v1/trader/user-alerts', { symbol: 'BTC', price: 1 }],
    ['changed alert', () => trader.saveUserAlert({ id: 7, price: 2 }), 'PUT /v1/trader/user-alerts/7', { id: 7, price: 2 }],
    ['panes', () => trader.savePanes({ rsi: true }), 'PUT /v1/trader/panes', { panes: { rsi: true } }],
    ['read all analysts', () => trader.readAnalysts(null), 'POST /v1/trader/analysts/read', { analyst_id: null }],
    ['analyst calls', () => trader.analystCalls(3), 'GET /v1/trader/analysts/3/calls?include_unclear=true'],
    ['record', () => trader.record(), 'GET /v1/trader/record?group=setup_type'],
  ];
  it.each(rows)('%s', async (_what, run, wire, body) => {
    const fetchFn = fakeFetch(json({}));
    await run();
    const call = callOf(fetchFn);
    expect(`${call.method} ${call.url}`).toBe(wire);
    expect(call.body === undefined ? undefined : JSON.parse(String(call.body))).toEqual(body);
  });

  it('records a viewed read even when the request fails, and only new alerts', async () => {
    const track = vi.spyOn(usage, 'track').mockImplementation(() => {});
    fakeFetch(text('gone', 404));
    await expect(trader.setup('s9')).rejects.toMatchObject({ kind: 'not_found' });
    expect(track).toHaveBeenCalledWith('pack.trader', { what: 'read_viewed', screen: 'feed' });
    fakeFetch(json({}));
    await trader.saveUserAlert({ id: 2 });
    expect(track).toHaveBeenCalledTimes(1);
    await trader.saveUserAlert({});
    expect(track).toHaveBeenLastCalledWith('pack.trader', { what: 'alert_created', screen: 'alerts' });
  });
});
