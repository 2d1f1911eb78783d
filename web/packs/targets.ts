// Bell entries that belong to a pack: where they lead, and which ones stay quiet.

import type { PackTarget } from './types';

type EntryData = Record<string, unknown> | null | undefined;

/** The pack screen a bell entry opens, or null when it is not a pack entry. */
export function packTargetOf(data: EntryData): PackTarget | null {
  const pack = data?.pack;
  if (!data || typeof pack !== 'string' || !pack) return null;
  if (data.screen === 'chart' && data.symbol) {
    return { packId: pack, screen: pack, params: { view: 'chart', symbol: data.symbol, market: data.market } };
  }
  const params: Record<string, unknown> = { view: data.screen === 'setup' ? 'setup' : 'feed' };
  if (data.setup_id !== undefined && data.setup_id !== null) params.setupId = data.setup_id;
  return { packId: pack, screen: pack, params };
}

/** Entries marked quiet or caught up raise no system notification. */
export function isQuietEntry(data: EntryData): boolean {
  return data?.quiet === true || data?.catch_up === true;
}
