// From a position request to what the personal settings keep: the outcome of one lookup, the patch
// it saves and the message it shows.

import { type LocationProvider, locationProvider } from '../../core/bridge';
import type { Place } from '../personal';
import { type CityRow, loadCities, nearestCity, timeZoneCity } from './cities';

export const locationTexts = {
  title: 'Let Korvi use your approximate location?',
  body: 'It helps with weather, local search and time. Korvi uses your city only, never your exact spot.',
  allow: 'Allow',
  later: 'Not now',
  done: 'Done',
  fellBack: (city: string) =>
    `Your system didn't share a location, so Korvi will use the city from your time zone (${city}). You can change this any time in Settings → Privacy.`,
  noCity: "Korvi couldn't work out your city, so location stays off. You can try again in Settings → Privacy.",
};

export const POSITION_OPTIONS = { timeout: 20_000, maximumAge: 600_000, enableHighAccuracy: false };

export type LocateWhy = 'unavailable' | 'denied' | 'timeout' | 'no_city';
export type LocateOutcome = { ok: true; place: Place } | { ok: false; why: LocateWhy; fallback: Place | null };
export type LocationSource = 'device' | 'browser';

export interface LocationPatch {
  approx_location: boolean;
  location_asked: true;
  location_place: Place;
  location_status: 'ok' | 'denied' | 'unknown';
}

/** Whichever provider this page has: the shell's device position, else the browser's geolocation. */
export function pageLocation(): { provider: LocationProvider | null; source: LocationSource } {
  const device = locationProvider();
  if (device) return { provider: device, source: 'device' };
  const geo = typeof navigator !== 'undefined' ? navigator.geolocation : undefined;
  const provider: LocationProvider | null = geo
    ? {
        getCurrentPosition: (ok, fail) =>
          geo.getCurrentPosition(ok, (e) => fail({ code: e.code === 1 || e.code === 3 ? e.code : 2 }), POSITION_OPTIONS),
      }
    : null;
  return { provider, source: 'browser' };
}

export function systemTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone ?? '';
}

export async function locate(
  provider: LocationProvider | null,
  cities: () => Promise<CityRow[]> = loadCities,
  timeZone: () => string = systemTimeZone,
  source: LocationSource = 'device',
): Promise<LocateOutcome> {
  // Without the list there is nothing to match against: no nearest city and no time-zone city.
  const rows = await cities().catch((): CityRow[] => []);
  let fallback: Place | null = null;
  try {
    fallback = rows.length ? timeZoneCity(timeZone(), rows) : null;
  } catch {
    fallback = null;
  }
  if (!provider) return { ok: false, why: 'unavailable', fallback };
  const answer = await new Promise<{ lat: number; lon: number } | { code: number }>((resolve) => {
    try {
      provider.getCurrentPosition(
        (pos) => resolve({ lat: pos.coords.latitude, lon: pos.coords.longitude }),
        (err) => resolve({ code: err.code }),
      );
    } catch {
      resolve({ code: 2 });
    }
  });
  if ('code' in answer) return { ok: false, why: answer.code === 1 ? 'denied' : answer.code === 3 ? 'timeout' : 'unavailable', fallback };
  const place = nearestCity(rows, answer.lat, answer.lon);
  return place ? { ok: true, place: { ...place, source } } : { ok: false, why: 'no_city', fallback };
}

export function locationOutcome(outcome: LocateOutcome): { patch: LocationPatch; message: string | null } {
  if (outcome.ok) return { patch: { approx_location: true, location_asked: true, location_place: outcome.place, location_status: 'ok' }, message: null };
  if (outcome.fallback)
    return {
      patch: { approx_location: true, location_asked: true, location_place: outcome.fallback, location_status: 'denied' },
      message: locationTexts.fellBack(outcome.fallback.city ?? ''),
    };
  return { patch: declinedLocation(), message: locationTexts.noCity };
}

export function declinedLocation(): LocationPatch {
  return { approx_location: false, location_asked: true, location_place: {}, location_status: 'unknown' };
}

export function shouldAskLocation(settings: Record<string, unknown> | null | undefined): boolean {
  return !!settings && settings.location_asked !== true;
}
