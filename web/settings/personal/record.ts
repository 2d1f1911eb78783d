// The personal-settings record: its defaults, the normaliser every section reads through, the place
// sanitiser and the host-list parser of the sandbox's allowed websites.

export type Place = { city?: string; region?: string; country?: string; source?: string };

export type PersonalSettings = {
  tool_access: 'on_demand' | 'all';
  connector_suggestions: boolean;
  charts_in_chat: boolean;
  search_past_chats: boolean;
  make_memories: boolean;
  sensitive_memory: boolean;
  notify_reply_finished: boolean;
  notify_scheduled: boolean;
  notify_approvals: boolean;
  notify_connectors: boolean;
  approx_location: boolean;
  location_asked: boolean;
  location_status: 'unknown' | 'waiting' | 'ok' | 'denied';
  location_place: Place;
  text_size: 'small' | 'normal' | 'large';
  reduced_motion: 'system' | 'on';
  sandbox_internet: 'packages' | 'custom';
  sandbox_domains: string[];
  quick_mode: boolean;
};

export type SettingsRecord = Record<string, unknown>;

export function defaultPersonalSettings(): PersonalSettings {
  return {
    tool_access: 'on_demand',
    connector_suggestions: true,
    charts_in_chat: true,
    search_past_chats: true,
    make_memories: true,
    sensitive_memory: false,
    notify_reply_finished: true,
    notify_scheduled: true,
    notify_approvals: true,
    notify_connectors: true,
    approx_location: false,
    location_asked: false,
    location_status: 'unknown',
    location_place: {},
    text_size: 'normal',
    reduced_motion: 'system',
    sandbox_internet: 'packages',
    sandbox_domains: [],
    quick_mode: false,
  };
}

const CHOICES: Partial<Record<keyof PersonalSettings, readonly string[]>> = {
  tool_access: ['on_demand', 'all'],
  text_size: ['small', 'normal', 'large'],
  reduced_motion: ['system', 'on'],
  sandbox_internet: ['packages', 'custom'],
};

const isPlainObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The record as the sections read it: every field of the defaults, a stored value only where it fits. */
export function normalizePersonalSettings(stored: unknown): PersonalSettings {
  const out = defaultPersonalSettings();
  if (!isPlainObject(stored)) return out;
  const target = out as unknown as Record<string, unknown>;
  for (const field of Object.keys(out) as (keyof PersonalSettings)[]) {
    const value = stored[field];
    const fallback = target[field];
    const choices = CHOICES[field];
    if (field === 'location_status') continue;
    if (choices) {
      if (typeof value === 'string' && choices.includes(value)) target[field] = value;
    } else if (typeof fallback === 'boolean') {
      if (typeof value === 'boolean') target[field] = value;
    } else if (field === 'sandbox_domains') {
      if (Array.isArray(value)) target[field] = value.filter((v): v is string => typeof v === 'string');
    } else if (field === 'location_place') {
      if (isPlainObject(value)) target[field] = sanitizePlace(value);
    }
  }
  return out;
}

const COORDINATE = /-?\d{1,3}\.\d{3,}/;

function placePart(v: unknown): string | undefined {
  if (typeof v !== 'string' || v.length > 80 || COORDINATE.test(v)) return undefined;
  const t = v.trim();
  return t || undefined;
}

/** A place keeps only a city name and its broad region: anything that looks like a coordinate is dropped. */
export function sanitizePlace(place: unknown): Place {
  if (!isPlainObject(place)) return {};
  const city = placePart(place.city);
  if (!city) return {};
  const out: Place = { city };
  const region = placePart(place.region);
  if (region) out.region = region;
  if (typeof place.country === 'string' && /^[a-zA-Z]{2}$/.test(place.country)) out.country = place.country.toUpperCase();
  if (place.source === 'device' || place.source === 'browser' || place.source === 'timezone') out.source = place.source;
  return out;
}

const HOST = /^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,24}$/;

/** Splits the typed list into plain host names (once each, in order) and the pieces that aren't. */
export function parseHostList(text: string): { accepted: string[]; rejected: string[] } {
  const accepted: string[] = [];
  const rejected: string[] = [];
  for (const raw of text.split(/[\s,;]+/)) {
    const piece = raw.trim().toLowerCase();
    if (!piece) continue;
    if (piece.length >= 4 && piece.length <= 100 && HOST.test(piece)) {
      if (!accepted.includes(piece)) accepted.push(piece);
    } else rejected.push(piece);
  }
  return { accepted, rejected };
}
