import { describe, expect, it } from 'vitest';
import { normalizePersonalSettings, parseHostList, sanitizePlace } from './record';

describe('normalizePersonalSettings', () => {
  it.each([
    ['text size outside the three', { text_size: 'huge' }, 'text_size', 'normal'],
    ['a fitting text size', { text_size: 'large' }, 'text_size', 'large'],
    ['a string where a boolean belongs', { charts_in_chat: 'no' }, 'charts_in_chat', true],
    ['a boolean', { sensitive_memory: true }, 'sensitive_memory', true],
    ['mixed domain list', { sandbox_domains: ['a.com', 3, null, 'b.org'] }, 'sandbox_domains', ['a.com', 'b.org']],
    ['domains not a list', { sandbox_domains: 'a.com' }, 'sandbox_domains', []],
    ['a stored location status', { location_status: 'ok' }, 'location_status', 'unknown'],
    ['a place that is a list', { location_place: ['Oslo'] }, 'location_place', {}],
    ['unknown tool access', { tool_access: 'some' }, 'tool_access', 'on_demand'],
  ])('%s', (_name, stored, field, expected) => {
    expect((normalizePersonalSettings(stored) as unknown as Record<string, unknown>)[field]).toEqual(expected);
  });

  it('reads defaults from anything that is not a record, with a fresh domain list each time', () => {
    const a = normalizePersonalSettings(null);
    a.sandbox_domains.push('x.com');
    expect(normalizePersonalSettings(undefined).sandbox_domains).toEqual([]);
  });
});

describe('sanitizePlace', () => {
  it.each([
    [{ city: '59.9139', country: 'no' }, {}],
    [{ city: ' Oslo ', region: 'Oslo', country: 'no', source: 'device' }, { city: 'Oslo', region: 'Oslo', country: 'NO', source: 'device' }],
    [{ city: 'Oslo', country: 'NOR', source: 'gps' }, { city: 'Oslo' }],
    [{ city: 'Oslo', region: 'near -10.12345' }, { city: 'Oslo' }],
    [{ city: 'x'.repeat(81) }, {}],
    [{ region: 'Viken' }, {}],
  ])('%j becomes %j', (place, expected) => {
    expect(sanitizePlace(place)).toEqual(expected);
  });
});

describe('parseHostList', () => {
  it.each([
    ['Docs.Example.com\ndocs.example.com, -bad.com; word', ['docs.example.com'], ['-bad.com', 'word']],
    ['a.io ' + 'b'.repeat(60) + '.' + 'c'.repeat(36) + '.com', ['a.io'], ['b'.repeat(60) + '.' + 'c'.repeat(36) + '.com']],
    ['x.c bad-.com ok-site.co.uk', ['ok-site.co.uk'], ['x.c', 'bad-.com']],
    ['  ', [], []],
  ])('%j', (text, accepted, rejected) => {
    expect(parseHostList(text)).toEqual({ accepted, rejected });
  });
});
