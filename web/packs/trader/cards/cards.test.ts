import { describe, expect, it } from 'vitest';
import { DAY_MS, thumbKey, userAlertRead } from './bellRead';
import { webLink } from './OutsideLink';

describe('the bell picture of a trading entry', () => {
  it.each([
    [{ setup_id: 's1' }, 's1'],
    [{ user_alert_id: 'u1', symbol: 'BTC' }, 'ua-u1'],
    [{ user_alert_id: 'u1', alert_id: 'a7', symbol: 'BTC' }, 'ua-a7'],
    [{ user_alert_id: 'u1' }, null],
    [{ pack: 'trader' }, null],
  ])('keys %o as %s', (data, key) => {
    expect(thumbKey(data)).toBe(key);
  });

  it('draws a 15m user alert on an hourly chart with its level across the last day', () => {
    const read = userAlertRead('ua-u1', { symbol: 'ETH', timeframe: '15m', values: { at: 5 * DAY_MS, level: 3000 } });
    expect(read).toMatchObject({ timeframe: '1h', market: 'perp', detected_at: 5 * DAY_MS });
    expect(read.drawings?.objects).toEqual([{ id: 'lvl', type: 'line', role: 'user', points: [[4 * DAY_MS, 3000], [5 * DAY_MS, 3000]], extend: 'both' }]);
  });
});

describe('links from analysts', () => {
  it.each([
    ['https://x.com/ada/status/1', 'https://x.com/ada/status/1'],
    ['http://example.com/', 'http://example.com/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['mailto:a@b.c', null],
    ['not a link', null],
  ])('%s opens as %s', (url, want) => {
    expect(webLink(url)).toBe(want);
  });
});
