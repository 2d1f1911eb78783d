// The packs this page knows: for each pack id, its lazily loaded screens, chat-card renderers and
// event stream. The backend decides which of them are on.

import { type ComponentType, type LazyExoticComponent, lazy } from 'react';
import type { Pack, PackCard, PackContext } from './types';

export interface PackScreenProps {
  pack: Pack;
  params: Record<string, unknown>;
  context: PackContext;
}

export interface PackCardProps {
  card: PackCard;
  context: PackContext;
}

type Lazy<P> = LazyExoticComponent<ComponentType<P>>;

export interface PackThumbProps {
  data: Record<string, unknown> | null | undefined;
}

export interface PackRegistryEntry {
  screens: Record<string, Lazy<PackScreenProps>>;
  cards: Record<string, Lazy<PackCardProps>>;
  /** The small picture beside the pack's bell entries. */
  notificationThumb?: Lazy<PackThumbProps>;
  /** Server-sent events of the pack, read while it is on. */
  events?: string;
}

export type PackRegistry = Record<string, PackRegistryEntry>;

export const packRegistry: PackRegistry = {
  trader: {
    screens: { trader: lazy(() => import('./trader/screen/TraderScreen')) },
    cards: {
      trader_chart: lazy(() => import('./trader/cards/ChatCards').then((m) => ({ default: m.ChartCard }))),
      trader_setups: lazy(() => import('./trader/cards/ChatCards').then((m) => ({ default: m.SetupsCard }))),
      trader_record: lazy(() => import('./trader/cards/ChatCards').then((m) => ({ default: m.RecordCard }))),
      trader_analysts: lazy(() => import('./trader/cards/ChatCards').then((m) => ({ default: m.AnalystsCard }))),
    },
    notificationThumb: lazy(() => import('./trader/cards/AlertThumb')),
    events: '/v1/trader/events',
  },
};

/** The pack a card type belongs to: the text before the first "_". */
export const packIdOfCard = (type: string): string => type.split('_', 1)[0];

/** Every card type some pack draws. */
export function packCardTypes(registry: PackRegistry = packRegistry): ReadonlySet<string> {
  return new Set(Object.values(registry).flatMap((entry) => Object.keys(entry.cards)));
}
