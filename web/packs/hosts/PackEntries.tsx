// The sidebar's list of switched-on packs, each with its count of new items and a dot when it
// needs attention.

import { Blocks, ChartCandlestick, Search } from 'lucide-react';
import { needsAttention, packBadge } from '../notice';
import { packRegistry, type PackRegistry } from '../registry';
import type { Pack, PackTarget } from '../types';
import { PACK_TEXTS, packText } from '../texts';

function PackIcon({ name }: { name: string | undefined }) {
  const Icon = name === 'ChartCandlestick' ? ChartCandlestick : name === 'Search' ? Search : Blocks;
  return <Icon size={15} aria-hidden="true" />;
}

export interface PackEntriesProps {
  packs: Pack[];
  /** The id of the pack whose screen is open. */
  active?: string | null;
  onOpen: (target: PackTarget) => void;
  /** The sidebar's collapsed form: icons only, the label as tooltip. */
  compact?: boolean;
  registry?: PackRegistry;
}

export function PackEntries({ packs, active, onOpen, compact = false, registry = packRegistry }: PackEntriesProps) {
  const shown = packs.filter((p) => p.enabled && registry[p.id]);
  if (shown.length === 0) return null;
  return (
    <nav className={`pack-entries${compact ? ' compact' : ''}`} aria-label={PACK_TEXTS.listLabel}>
      {shown.map((pack) => {
        const isActive = pack.id === active;
        const badge = packBadge(pack);
        return (
          <button
            key={pack.id}
            type="button"
            className={`kc-plain sidebar-link pack-entry${isActive ? ' active' : ''}`}
            aria-current={isActive ? 'page' : undefined}
            title={compact ? (pack.sidebar?.label ?? pack.name) : pack.description}
            aria-label={compact ? (pack.sidebar?.label ?? pack.name) : undefined}
            onClick={() => onOpen({ packId: pack.id, screen: pack.default_screen || pack.id })}
          >
            <PackIcon name={pack.sidebar?.icon} />
            {!compact && <span className="pack-entry-label">{pack.sidebar?.label ?? pack.name}</span>}
            {needsAttention(pack) && (
              <span className="pack-dot warn" role="img" aria-label={packText('needsAttention', { name: pack.name })} title={pack.status?.message ?? undefined} />
            )}
            {badge && (
              <span className="count-pill" aria-label={packText('newCount', { count: badge })}>
                {badge}
              </span>
            )}
          </button>
        );
      })}
    </nav>
  );
}
