// The search bar over every known connector, with category chips and a ranked result list.

import { Search, X } from 'lucide-react';
import { type RefObject, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { Chip } from '../../core/ui';
import { type OverviewItem, connectionStatusWords, overviewItems, wordFor } from '../catalog/types';
import { connectorCategory, searchCategories } from './names';
import { searchConnectors } from './search';
import '../catalog/catalog.css';

export function SearchBox({
  value,
  onChange,
  placeholder,
  inputRef,
  label,
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  inputRef: RefObject<HTMLInputElement | null>;
  label: string;
}) {
  return (
    <label className="connector-search">
      <Search size={14} aria-hidden="true" />
      <input
        className="field"
        ref={inputRef}
        type="search"
        autoFocus
        spellCheck={false}
        autoComplete="off"
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && value) {
            e.preventDefault();
            e.stopPropagation();
            onChange('');
          }
        }}
      />
      {value && (
        <button
          type="button"
          className="icon-btn"
          aria-label="Clear the search"
          title="Clear the search"
          onClick={() => {
            onChange('');
            inputRef.current?.focus();
          }}
        >
          <X size={13} aria-hidden="true" />
        </button>
      )}
      <kbd>/</kbd>
    </label>
  );
}

export function useSearchShortcut(ref: RefObject<HTMLInputElement | null>): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      const typing = !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
      if ((e.key === '/' && !typing) || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'f')) {
        e.preventDefault();
        ref.current?.focus();
        ref.current?.select();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [ref]);
}

const FLASH_MS = 1600;

function scrollToResult(name: string) {
  const lower = name.toLowerCase();
  const els = [...document.querySelectorAll<HTMLElement>('section, .connector-card, .site-card, .overview-row')].filter((el) => !el.closest('.connector-results'));
  const el =
    els.find((e) => (e.querySelector('strong, h3, h4')?.textContent ?? '').toLowerCase().startsWith(lower)) ??
    els.find((e) => (e.textContent ?? '').toLowerCase().includes(lower));
  if (!el) return;
  el.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
  el.classList.add('flash-card');
  setTimeout(() => el.classList.remove('flash-card'), FLASH_MS);
}

export function ConnectorSearch({ onActive, onAddCustom }: { onActive: (active: boolean) => void; onAddCustom: (name: string) => void }) {
  const [items, setItems] = useState<(OverviewItem & { description: string })[]>([]);
  const [query, setQuery] = useState('');
  const [chip, setChip] = useState<string | null>(null);
  const ref = useRef<HTMLInputElement>(null);
  useSearchShortcut(ref);
  useEffect(() => {
    api.connectorsOverview().then(
      (o: unknown) => setItems(overviewItems(o as never).map((i) => ({ ...i, description: `${i.setup ?? ''} ${i.detail ?? ''}`.trim() }))),
      () => setItems([]),
    );
  }, []);
  const active = query.trim() !== '' || chip !== null;
  useEffect(() => onActive(active), [active, onActive]);
  const results = useMemo(() => (active ? searchConnectors(items, query, chip) : []), [items, query, chip, active]);
  const chips = searchCategories.filter((c) => items.some((i) => connectorCategory(i) === c));
  const clear = () => {
    setQuery('');
    setChip(null);
  };
  return (
    <div className="connector-search-bar">
      <SearchBox value={query} onChange={setQuery} inputRef={ref} label="Search connectors" placeholder="Search connectors (X, Instagram, Gmail, Shopify…)" />
      <div className="chips" role="group" aria-label="Categories">
        {chips.map((c) => (
          <Chip key={c} selected={chip === c} onClick={() => setChip((x) => (x === c ? null : c))}>
            {c}
          </Chip>
        ))}
      </div>
      {active && (
        <div className="connector-results" aria-live="polite">
          {results.length === 0 ? (
            <p>
              {`No connector called “${query.trim()}” yet${chip ? ` in ${chip}` : ''}.`}
              {query.trim() && (
                <button
                  type="button"
                  className="link-button"
                  onClick={() => {
                    const name = query.trim();
                    clear();
                    onAddCustom(name);
                  }}
                >
                  Add it as a custom connector
                </button>
              )}
            </p>
          ) : (
            results.map((r) => {
              const i = r.item;
              const [word, tone] =
                i.state === 'coming_soon' ? ['Coming soon', 'muted'] : i.state === 'not_available' ? ['Not available', 'muted'] : wordFor(connectionStatusWords, i.status);
              const tail =
                i.state === 'coming_soon' || i.state === 'not_available' ? i.reason || i.setup : i.status === 'connected' ? i.detail || 'connected' : i.setup;
              const [from, to] = r.highlight ?? [0, 0];
              return (
                <button
                  key={i.name}
                  type="button"
                  className="kc-menu-item connector-result"
                  onClick={() => {
                    clear();
                    setTimeout(() => scrollToResult(i.name), 60);
                  }}
                >
                  <span className={`dot tone-${tone}`} aria-hidden="true" />
                  <span className={`status-pill tone-${tone}`}>{word}</span>
                  <strong>
                    {r.highlight ? (
                      <>
                        {i.name.slice(0, from)}
                        <mark>{i.name.slice(from, to)}</mark>
                        {i.name.slice(to)}
                      </>
                    ) : (
                      i.name
                    )}
                  </strong>
                  <small>
                    {r.category}
                    {r.via ? ` · matches “${r.via}”` : ''}
                    {tail && ` · ${tail}`}
                  </small>
                </button>
              );
            })
          )}
        </div>
      )}
    </div>
  );
}
