// The reads the user dismissed, each one brought back with a click.

import { useCallback, useEffect, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import { dismissedLine, type DismissedItem } from './feed';

export function DismissedView({ onClose, changed }: { onClose: () => void; changed: () => void }) {
  const [items, setItems] = useState<DismissedItem[] | null>(null);
  const load = useCallback(() => {
    TraderApiClient.dismissed<{ items?: DismissedItem[] }>().then(
      (r) => setItems(r.items ?? []),
      () => setItems([]),
    );
  }, []);
  useEffect(load, [load]);
  const bringBack = (item: DismissedItem) =>
    TraderApiClient.restore(item.entry).then(
      () => {
        load();
        changed();
      },
      () => {},
    );
  return (
    <section className="trader-dismissed" aria-label="Dismissed items">
      <h3>Dismissed items</h3>
      {items === null ? null : items.length === 0 ? (
        <p className="trader-muted">Nothing is dismissed.</p>
      ) : (
        <ul>
          {items.map((item) => (
            <li key={item.entry}>
              <strong>{item.headline}</strong> <span className="trader-muted">{dismissedLine(item)}</span>{' '}
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void bringBack(item)}>
                Bring back
              </button>
            </li>
          ))}
        </ul>
      )}
      <button className="kc-btn kc-dark kc-small" type="button" onClick={onClose}>
        Close
      </button>
    </section>
  );
}
