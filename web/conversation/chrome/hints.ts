// The connector hints, as pure rules: which services the user connected on other devices, how the
// card heads them and the one line the workspace panel shows.

export interface OtherDeviceEntry {
  connector: string;
  name: string;
  line: string;
  devices: string[];
}

export interface HintsView {
  signed_in: boolean;
  enabled: boolean;
  ask: boolean;
  others: OtherDeviceEntry[];
  apple: { app: string; name: string; line: string }[];
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const records = (v: unknown): Record<string, unknown>[] =>
  Array.isArray(v) ? v.filter((x): x is Record<string, unknown> => x !== null && typeof x === 'object') : [];

/** The reply of the hints read, with anything malformed left out; none when it is not a record. */
export function readHints(reply: unknown): HintsView | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as Record<string, unknown>;
  return {
    signed_in: r.signed_in === true,
    enabled: r.enabled === true,
    ask: r.ask === true,
    others: records(r.others)
      .map((o) => ({ connector: text(o.connector), name: text(o.name), line: text(o.line), devices: strings(o.devices) }))
      .filter((o) => o.connector && o.name),
    apple: records(r.apple)
      .map((o) => ({ app: text(o.app), name: text(o.name), line: text(o.line) }))
      .filter((o) => o.app && o.name),
  };
}

export function joinAnd(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

export function hintsHeading(others: readonly OtherDeviceEntry[]): string {
  const devices = [...new Set(others.flatMap((o) => o.devices).filter(Boolean))];
  return devices.length ? `Also connected on your ${joinAnd(devices)}` : 'Also connected on your other devices';
}

/** The workspace panel's line, without its "See them" button; none when there is nothing to say. */
export function hintsOneLine(view: HintsView | null): string | null {
  if (!view?.signed_in || !view.enabled || !view.others.length) return null;
  const names = view.others.map((o) => o.name);
  const more = names.length > 4 ? ` and ${names.length - 4} more` : '';
  return `${hintsHeading(view.others)}: ${names.slice(0, 4).join(', ')}${more}. `;
}
