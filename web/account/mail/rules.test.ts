import { describe, expect, it } from 'vitest';
import { addressList, deliveryStatus, shipperLine, shortDate } from './rules';

const TODAY = '2026-03-10';

describe('delivery status', () => {
  it.each([
    ['delivered', '2026-03-01', 'Delivered'],
    ['out_for_delivery', '', 'Out for delivery'],
    ['delayed', '2026-03-01', 'Delayed'],
    ['shipped', '2026-03-07', 'Late or stuck · expected Mar 7'],
    ['shipped', '2026-03-08', 'On the way · expected Mar 8'],
    ['ordered', '2026-03-01T09:00:00', 'Late or stuck · expected Mar 1'],
    ['ordered', '2026-03-12', 'Ordered · expected Mar 12'],
    ['shipped', '', 'On the way'],
    ['unknown', 'next week', 'Ordered · expected next week'],
  ])('%s expected %s reads %s', (status, expected, text) => {
    expect(deliveryStatus(status, expected, TODAY)).toBe(text);
  });
});

describe('small texts', () => {
  it.each([
    ['2026-01-05', 'Jan 5'],
    ['2026-12-31 evening', 'Dec 31'],
    ['2026-13-01', '2026-13-01'],
    ['Friday', 'Friday'],
  ])('the date %s shows as %s', (text, shown) => {
    expect(shortDate(text)).toBe(shown);
  });

  it.each([
    ['a package via UPS', '', 'UPS'],
    ['a package via UPS', 'DHL', 'DHL'],
    ['Bookshop', 'UPS', 'Bookshop · UPS'],
    ['Bookshop', '', 'Bookshop'],
  ])('store %s and carrier %s read %s', (store, carrier, line) => {
    expect(shipperLine(store, carrier)).toBe(line);
  });

  it('keeps the trimmed, non-empty addresses typed with commas and blank lines', () => {
    expect(addressList(' ann@example.com, @example.org\n\n  bob@example.com ,\n')).toEqual(['ann@example.com', '@example.org', 'bob@example.com']);
  });
});
