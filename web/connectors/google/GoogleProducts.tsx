// The Google products to tick: what each lets Korvi do, what it asks first, and how closely
// Google guards its scope. Products an account already has stay ticked and can't be unticked.

import { GOOGLE_TEXT as T } from './texts';

export interface GoogleProduct {
  key: string;
  label: string;
  classes?: string[];
  allows?: string | null;
  asks_first?: string | null;
  note?: string | null;
}

export const FIRST_TICKS = ['gmail', 'calendar', 'drive', 'contacts'];

export function scopeBadge(classes: string[] = []): string {
  if (classes.includes('restricted')) return T.restricted;
  if (classes.includes('sensitive')) return T.sensitive;
  return T.basic;
}

export function productLine(keys: string[] = [], products: GoogleProduct[] = []): string {
  if (!keys.length) return T.noProducts;
  return keys.map((k) => products.find((p) => p.key === k)?.label ?? k).join(' · ');
}

export function GoogleProducts({ products, ticks, granted = [], onToggle }: {
  products: GoogleProduct[];
  ticks: Set<string>;
  granted?: string[];
  onToggle: (key: string) => void;
}) {
  return (
    <div className="google-products">
      {products.map((p) => {
        const has = granted.includes(p.key);
        return (
          <label key={p.key} className="google-product">
            <input className="kc-check" type="checkbox" checked={has || ticks.has(p.key)} disabled={has} onChange={() => onToggle(p.key)} />
            <span>
              <b>{p.label}</b> <span className={`scope-class ${(p.classes ?? []).at(-1) ?? ''}`}>{scopeBadge(p.classes)}</span>
            </span>
            {p.allows && <small>{p.allows}</small>}
            {p.asks_first && <small>{T.asksFirst(p.asks_first)}</small>}
            {p.note && <small className="muted">{p.note}</small>}
          </label>
        );
      })}
    </div>
  );
}
