import { describe, expect, it } from 'vitest';
import { connectorNameMatch } from './names';
import { editDistance, searchConnectors } from './search';

const items = [
  { name: 'X', group: 'Social' },
  { name: 'Dropbox', group: 'Business' },
  { name: 'Xero', group: 'Money' },
  { name: 'Shopify', group: 'Websites & stores' },
  { name: 'Gmail', group: 'Google', description: 'Read and send mail' },
  { name: 'Café Rouge', group: 'Business' },
  { name: 'Notion', group: 'Business', description: 'Pages and databases' },
];

const top = (q: string, list = items) => searchConnectors(list, q).map((r) => [r.item.name, r.score, r.via ?? null]);

describe('searchConnectors', () => {
  it.each([
    ['tweets', [['X', 75, 'tweets']]],
    ['twe', [['X', 60, 'tweet']]],
    ['twitter', [['X', 75, 'twitter']]],
    ['shopfy', [['Shopify', 50, null]]],
    ['cafe', [['Café Rouge', 90, null]]],
    ['databases', [['Notion', 30, null]]],
  ])('%s', (q, expected) => {
    expect(top(q)).toEqual(expected);
  });

  it('never uses edit distance for short queries', () => {
    expect(top('xr')).toEqual([]);
    expect(top('xeo')).toEqual([]);
  });

  it('lists a connected item with a weak score above an unconnected exact one', () => {
    const list = [{ name: 'Notion', group: 'Business' }, { name: 'Pages', group: 'Business', status: 'connected', description: 'notion pages' }];
    expect(searchConnectors(list, 'notion').map((r) => [r.item.name, r.score])).toEqual([
      ['Pages', 30],
      ['Notion', 100],
    ]);
  });

  it('filters by category even without a query, carrying the category and synonym in the result', () => {
    expect(searchConnectors(items, '', 'Stores').map((r) => r.item.name)).toEqual(['Shopify']);
    expect(searchConnectors(items, 'tweets')[0]).toMatchObject({ category: 'Social', via: 'tweets', highlight: null });
  });
});

describe('editDistance', () => {
  it.each([
    ['shopfy', 'shopify', 1, 1],
    ['ab', 'ba', 1, 1],
    ['abc', 'abcdef', 2, 3],
    ['kitten', 'sitting', 3, 3],
  ])('%s / %s within %d is %d', (a, b, max, d) => {
    expect(editDistance(a, b, max)).toBe(d);
  });
});

describe('connectorNameMatch', () => {
  it.each([
    ['Google Calendar', 'google', true],
    ['Google', 'Googles', false],
    ['X (Twitter)', 'x', true],
    ['Dropbox', 'x', false],
    ['', '', false],
    ['Home-Assistant', 'home assistant', true],
  ])('%s ~ %s', (a, b, same) => {
    expect(connectorNameMatch(a, b)).toBe(same);
  });
});
