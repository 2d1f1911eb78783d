import { describe, expect, it } from 'vitest';
import type { LocationProvider } from '../../core/bridge';
import type { CityRow } from './cities';
import { type LocateOutcome, locate, locationOutcome, locationTexts } from './location';

const CITIES: CityRow[] = [
  ['Paris', '', 'FR', 48.86, 2.35],
  ['Lyon', '', 'FR', 45.75, 4.85],
];
const at = (lat: number, lon: number): LocationProvider => ({ getCurrentPosition: (ok) => ok({ coords: { latitude: lat, longitude: lon } }) });
const failing = (code: 1 | 2 | 3): LocationProvider => ({ getCurrentPosition: (_ok, fail) => fail({ code }) });
const list = async () => CITIES;
const broken = async (): Promise<CityRow[]> => {
  throw new Error('cities');
};
const paris = { city: 'Paris', country: 'FR', source: 'timezone' };

describe('locate', () => {
  it.each<[string, LocationProvider | null, () => Promise<CityRow[]>, string, LocateOutcome]>([
    ['a position near a city', at(45.7, 4.9), list, 'Europe/Paris', { ok: true, place: { city: 'Lyon', country: 'FR', source: 'browser' } }],
    ['denied, with the time zone to fall back on', failing(1), list, 'Europe/Paris', { ok: false, why: 'denied', fallback: paris }],
    ['a time-out without a city in the zone', failing(3), list, 'Etc/GMT+2', { ok: false, why: 'timeout', fallback: null }],
    ['any other failure', failing(2), list, 'UTC', { ok: false, why: 'unavailable', fallback: null }],
    ['no provider at all', null, list, 'Europe/Paris', { ok: false, why: 'unavailable', fallback: paris }],
    ['out at sea', at(46, -10), list, 'Europe/Paris', { ok: false, why: 'no_city', fallback: paris }],
    ['the list cannot be loaded', at(48.86, 2.35), broken, 'Europe/Paris', { ok: false, why: 'no_city', fallback: null }],
  ])('%s', async (_name, provider, cities, zone, outcome) => {
    expect(await locate(provider, cities, () => zone, 'browser')).toEqual(outcome);
  });
});

describe('locationOutcome', () => {
  it('keeps a found place, falls back to the time zone with a note, or stays off', () => {
    const place = { city: 'Lyon', country: 'FR', source: 'device' };
    expect(locationOutcome({ ok: true, place })).toEqual({
      patch: { approx_location: true, location_asked: true, location_place: place, location_status: 'ok' },
      message: null,
    });
    const fell = locationOutcome({ ok: false, why: 'denied', fallback: paris });
    expect(fell.patch).toEqual({ approx_location: true, location_asked: true, location_place: paris, location_status: 'denied' });
    expect(fell.message).toBe(locationTexts.fellBack('Paris'));
    expect(fell.message).toContain('(Paris)');
    expect(locationOutcome({ ok: false, why: 'timeout', fallback: null })).toEqual({
      patch: { approx_location: false, location_asked: true, location_place: {}, location_status: 'unknown' },
      message: locationTexts.noCity,
    });
  });
});
