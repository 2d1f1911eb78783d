// What the relay panel says about the relay and about each paired device.

import { relayTexts as T } from './texts';

export interface RelayStatus {
  enabled?: boolean;
  name?: string;
  registered?: boolean;
  last_error?: string | null;
  intro_seen?: boolean;
  sent_this_week?: number;
  refused_this_week?: number;
  stay_reachable?: boolean;
}

export interface RelayDevice {
  id: string;
  name: string;
  online?: boolean;
  last_seen_at?: string | null;
  accepting?: boolean;
}

export function relayStateLine(s: RelayStatus): string {
  if (!s.enabled) return T.offState;
  if (s.last_error === 'removed') return T.removedState;
  if (s.last_error === 'offline') return T.offlineState;
  if (s.last_error === 'not_ready' || s.last_error === 'unavailable') return T.notReadyState;
  return s.registered ? T.registeredState : T.pairingState;
}

const plural = (n: number, unit: string) => `Last seen ${n} ${unit}${n === 1 ? '' : 's'} ago`;

export function lastSeenText(d: Pick<RelayDevice, 'online' | 'last_seen_at'>, now: number = Date.now()): string {
  if (d.online) return T.online;
  const seen = d.last_seen_at ? Date.parse(d.last_seen_at) : NaN;
  if (Number.isNaN(seen)) return T.neverSeen;
  const m = Math.max(1, Math.round((now - seen) / 60_000));
  if (m < 60) return plural(m, 'minute');
  const h = Math.round(m / 60);
  if (h < 48) return plural(h, 'hour');
  return `Last seen ${Math.round(h / 24)} days ago`;
}

export function countsLine(s: RelayStatus): string {
  const refused = s.refused_this_week ?? 0;
  return T.sent(s.sent_this_week ?? 0) + (refused > 0 ? T.refused(refused) : '');
}
