// A chat card that a pack draws, loaded on first use.

import { Suspense } from 'react';
import { packIdOfCard, packRegistry, type PackRegistry } from '../registry';
import type { Pack, PackCard, PackContext } from '../types';
import { PACK_TEXTS, packText } from '../texts';

export interface PackCardHostProps {
  card: PackCard;
  packs: Pack[];
  context: PackContext;
  registry?: PackRegistry;
}

export function PackCardHost({ card, packs, context, registry = packRegistry }: PackCardHostProps) {
  const packId = packIdOfCard(card.type);
  const Renderer = registry[packId]?.cards[card.type];
  if (!Renderer) return null;
  const pack = packs.find((p) => p.id === packId);
  if (pack && !pack.enabled) return <p className="pack-card-note">{packText('cardOff', { name: pack.name })}</p>;
  return (
    <Suspense fallback={<div className="pack-card-loading">{PACK_TEXTS.cardLoading}</div>}>
      <Renderer card={card} context={context} />
    </Suspense>
  );
}
