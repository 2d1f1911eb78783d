import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { type CityRow, distanceKm, forgetCities, loadCities, nearestCity, placeText, timeZoneCity } from './cities';

const shipped = JSON.parse(readFileSync(join(__dirname, '../../public/assets/cities-Cr_bt1F7.json'), 'utf8')) as {
  v: number;
  source: string;
  note: string;
  cities: CityRow[];
};
const rows = shipped.cities;

describe('the shipped city list', () => {
  it('holds name, US-only region, country and two-decimal coordinates, sorted by country then name', () => {
    expect(shipped.v).toBe(1);
    expect(shipped.source).toMatch(/GeoNames.*CC BY 4\.0/);
    expect(shipped.note).toBe('name, region (US states only), ISO country, lat, lon -- used only to turn a position into a city name on this device');
    expect(rows.length).toBeGreaterThan(5000);
    const twoDecimals = (v: number) => Math.abs(v * 100 - Math.round(v * 100)) < 1e-6;
    const misfits = rows.filter((r, i) => {
      const prev = rows[i - 1];
      const fits =
        r.length === 5 &&
        /^[A-Z]{2}$/.test(r[2]) &&
        (r[2] === 'US' ? r[1].length > 0 : r[1] === '') &&
        twoDecimals(r[3]) &&
        twoDecimals(r[4]) &&
        Math.abs(r[3]) <= 90 &&
        Math.abs(r[4]) <= 180 &&
        (!prev || prev[2] < r[2] || (prev[2] === r[2] && prev[0] <= r[0]));
      return !fits;
    });
    expect(misfits).toEqual([]);
  });

  it('knows the two Londons, New York City and one Paris', () => {
    const named = (n: string) => rows.filter((r) => r[0] === n).map((r) => `${r[1]}|${r[2]}`);
    expect(named('London').sort()).toEqual(['|CA', '|GB']);
    expect(named('New York City')).toEqual(['New York|US']);
    expect(named('Paris')).toEqual(['|FR']);
  });
});

describe('nearestCity', () => {
  const a: CityRow = ['West', '', 'AA', 0, -1];
  const b: CityRow = ['East', '', 'BB', 0, 1];
  it.each([
    ['200 km out to sea', [a], 0, 0.8, null],
    ['exactly between two cities, first listed', [a, b], 0, 0, 'West'],
    ['exactly between two cities, other order', [b, a], 0, 0, 'East'],
    ['across the date line', [['Taveuni', '', 'FJ', -16.85, 179.97] as CityRow, a], -16.85, -179.95, 'Taveuni'],
    ['far north, more than 6 degrees of longitude away', [['Longyearbyen', '', 'SJ', 78.22, 15.64] as CityRow], 78.22, 22.2, 'Longyearbyen'],
    ['not a position', [a], Number.NaN, 0, null],
    ['past the pole', [a], 91, 0, null],
  ])('%s', (_name, cities, lat, lon, city) => {
    const km = distanceKm(lat, lon, cities[0][3], cities[0][4]);
    if (city === null && Number.isFinite(km)) expect(km > 150 || Math.abs(lat) > 90).toBe(true);
    expect(nearestCity(cities, lat, lon)?.city ?? null).toBe(city);
  });

  it('finds the city a real position is in, with its state', () => {
    expect(nearestCity(rows, 40.71, -74.0)).toEqual({ city: 'New York City', region: 'New York', country: 'US' });
    expect(placeText(nearestCity(rows, 48.86, 2.35) ?? {})).toBe('Paris, FR');
  });
});

describe('timeZoneCity', () => {
  it.each([
    ['Europe/London', { city: 'London', source: 'timezone' }],
    ['America/New_York', { city: 'New York', source: 'timezone' }],
    ['Europe/Paris', { city: 'Paris', country: 'FR', source: 'timezone' }],
    ['America/Sao_Paulo', { city: 'São Paulo', country: 'BR', source: 'timezone' }],
    ['Etc/GMT+2', null],
    ['UTC', null],
    ['', null],
  ])('%s', (zone, place) => {
    expect(timeZoneCity(zone, rows)).toEqual(place);
  });
});

describe('loadCities', () => {
  afterEach(() => {
    forgetCities();
    vi.unstubAllGlobals();
  });

  it('fetches once for every caller', async () => {
    const fetcher = vi.fn(async () => new Response(JSON.stringify({ v: 1, cities: [['A', '', 'AA', 1, 2]] })));
    vi.stubGlobal('fetch', fetcher);
    const [one, two] = await Promise.all([loadCities(), loadCities()]);
    expect(one).toEqual([['A', '', 'AA', 1, 2]]);
    expect(two).toBe(one);
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it('remembers a failed fetch', async () => {
    const fetcher = vi.fn(async () => new Response('gone', { status: 404 }));
    vi.stubGlobal('fetch', fetcher);
    await expect(loadCities()).rejects.toThrow('cities');
    await expect(loadCities()).rejects.toThrow('cities');
    expect(fetcher).toHaveBeenCalledTimes(1);
  });
});
