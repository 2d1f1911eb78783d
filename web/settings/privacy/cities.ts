// Turning a position into a city name on this computer, with the shipped city list. Only the place
// (city, region, country, where it came from) ever leaves this module; coordinates are never kept.

import type { Place } from '../personal';

/** [name, region (US states only, else ""), ISO country, latitude, longitude] */
export type CityRow = [string, string, string, number, number];

export const CITIES_URL = '/assets/cities-Cr_bt1F7.json';
const EARTH_KM = 6371;
export const MAX_CITY_KM = 150;
// The cheap box before any trigonometry: 3° of latitude is about 333 km, and 6° of longitude at
// least that much wherever the box is widened for the latitude (see nearestCity).
const BOX_LAT = 3;
const BOX_LON = 6;

let shared: Promise<CityRow[]> | null = null;

/** The list, fetched once per page life and shared; a failed fetch stays failed for that life. */
export function loadCities(): Promise<CityRow[]> {
  shared ??= fetch(CITIES_URL).then(async (r) => {
    if (!r.ok) throw new Error('cities');
    const body = (await r.json()) as { cities?: unknown };
    if (!Array.isArray(body.cities)) throw new Error('cities');
    return body.cities as CityRow[];
  });
  return shared;
}

/** Lets a test start a fresh page life. */
export function forgetCities(): void {
  shared = null;
}

const rad = (deg: number) => (deg * Math.PI) / 180;

/** Great-circle distance (haversine, sphere of 6,371 km). */
export function distanceKm(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const dLat = rad(lat2 - lat1);
  const dLon = rad(lon2 - lon1);
  const a = Math.sin(dLat / 2) ** 2 + Math.cos(rad(lat1)) * Math.cos(rad(lat2)) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_KM * Math.asin(Math.min(1, Math.sqrt(a)));
}

function placeOf(row: CityRow): Place {
  const place: Place = { city: row[0] };
  if (row[1]) place.region = row[1];
  if (row[2]) place.country = row[2];
  return place;
}

/** Longitudes apart the short way round, so Fiji's 179.9° and -179.9° are neighbours. */
function lonApart(a: number, b: number): number {
  const d = Math.abs(a - b) % 360;
  return d > 180 ? 360 - d : d;
}

/** The listed city nearest to a position, when one is within `maxKm`; the first listed wins a tie. */
export function nearestCity(cities: readonly CityRow[], lat: number, lon: number, maxKm = MAX_CITY_KM): Place | null {
  if (!Number.isFinite(lat) || !Number.isFinite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  // A degree of longitude shrinks with the latitude: widen the box so it still covers the range,
  // up to the whole circle near the poles.
  const cosLat = Math.cos(rad(Math.min(Math.abs(lat) + BOX_LAT, 90)));
  const lonBox = cosLat > BOX_LON / 180 ? BOX_LON / cosLat : 180;
  let best: CityRow | null = null;
  let bestKm = Infinity;
  for (const row of cities) {
    if (Math.abs(row[3] - lat) > BOX_LAT || lonApart(row[4], lon) > lonBox) continue;
    const km = distanceKm(lat, lon, row[3], row[4]);
    if (km < bestKm) {
      best = row;
      bestKm = km;
    }
  }
  return best && bestKm <= maxKm ? placeOf(best) : null;
}

// Zone names are ASCII ("Sao_Paulo"); the list keeps the local spelling ("São Paulo").
const fold = (s: string) => s.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

/** The city a time zone names, when the list has it. */
export function timeZoneCity(zone: string, cities: readonly CityRow[]): Place | null {
  if (!zone || !zone.includes('/') || /^(gmt|utc|etc)/i.test(zone)) return null;
  const city = zone.slice(zone.lastIndexOf('/') + 1).replace(/_/g, ' ').trim();
  if (!city) return null;
  const wanted = fold(city);
  const rows = cities.filter((r) => fold(r[0]) === wanted);
  const place: Place = rows.length === 1 ? placeOf(rows[0]) : {};
  return { ...place, city: rows.length === 1 ? rows[0][0] : city, source: 'timezone' };
}

export function placeText(place: Place): string {
  return [place.city, place.region, place.country].filter((p) => p).join(', ');
}
