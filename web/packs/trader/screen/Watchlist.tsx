// The watchlist down the left of the trading screen: add a symbol (with the scanned markets offered
// as the user types) or a TradingView list, open one on the Chart tab, show or hide its chart reads,
// remove it.

import { useEffect, useState } from 'react';
import { useConfirm } from '../../../core/confirm';
import { TraderApiClient, type Market } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { formatPrice, formatSignedPct, sparklinePath } from '../chart/format';
import { TradingViewImport } from './TradingViewImport';

export interface WatchRow {
  symbol: string;
  market: Market;
  display_symbol?: string;
  watch_symbol?: string;
  checked?: boolean;
  price?: number | null;
  decimals?: number;
  change_24h_pct?: number | null;
  active_setups?: number;
  spark?: number[];
  funding_8h_pct?: number | null;
  oi_change_24h_pct?: number | null;
  stale?: boolean;
  note?: string | null;
  error?: string | null;
}

const T = {
  heading: 'Watchlist',
  add: 'Add',
  placeholder: 'Add a symbol (BTC, CRV…)',
  empty: 'Add the coins you follow. Korvi shows their price, 24h change and any active setup.',
  show: 'Show chart reads for {name}',
  hidden: 'Hidden: chart reads for {name}',
  showTip: 'Its chart reads show in the feed. Uncheck to leave them out.',
  hiddenTip: 'Unchecked: its chart reads stay out of the feed. Check to show them again.',
  tv: ' TradingView',
  tvTip: 'Import a TradingView watchlist (read-only)',
  setups: '{n} active',
  setupsLabel: '{n} active setups',
  removeTitle: 'Remove {name} from the watchlist?',
  removeBody: 'Its setups still show in the feed if the engine scans it.',
  remove: 'Remove',
};

interface Props {
  rows: WatchRow[] | null;
  note: string;
  selected: string | null;
  onOpen: (row: WatchRow) => void;
  reload: () => void;
}

/** Up to six market bases that start with what the user typed, in capitals. */
export function suggestBases(bases: readonly string[], typed: string): string[] {
  const start = typed.trim().toUpperCase();
  if (!start) return [];
  return bases.filter((b) => b.startsWith(start) && b !== start).slice(0, 6);
}

/** The perp line: funding per 8 hours with four decimals and the 24 h change of open interest. */
export function perpLine(r: Pick<WatchRow, 'funding_8h_pct' | 'oi_change_24h_pct'>): string {
  const parts: string[] = [];
  if (typeof r.funding_8h_pct === 'number') parts.push(`F ${r.funding_8h_pct > 0 ? '+' : r.funding_8h_pct < 0 ? '−' : ''}${Math.abs(r.funding_8h_pct).toFixed(4)}%`);
  if (typeof r.oi_change_24h_pct === 'number') parts.push(`OI ${formatSignedPct(r.oi_change_24h_pct, 0)}`);
  return parts.join(' ');
}

// The scanned markets, asked once for the page.
let marketBases: Promise<string[]> | null = null;
const loadBases = () =>
  (marketBases ??= TraderApiClient.markets<{ markets?: { base?: string; symbol?: string }[] }>().then(
    (r) => (r.markets ?? []).map((m) => m.base ?? m.symbol ?? '').filter(Boolean),
    () => {
      marketBases = null;
      return [];
    },
  ));

export function Watchlist({ rows, note, selected, onOpen, reload }: Props) {
  const [text, setText] = useState('');
  const [message, setMessage] = useState('');
  const [bases, setBases] = useState<string[]>([]);
  const [importing, setImporting] = useState(false);
  const confirm = useConfirm();
  useEffect(() => {
    let live = true;
    void loadBases().then((b) => live && setBases(b));
    return () => {
      live = false;
    };
  }, []);
  const offered = suggestBases(bases, text);
  const add = () => {
    const symbol = text.trim();
    if (!symbol) return;
    TraderApiClient.watch<{ note?: string | null }>(symbol).then(
      (r) => {
        setText('');
        setMessage(r?.note ?? '');
        reload();
      },
      (err: unknown) => setMessage(toTraderError(err).message),
    );
  };
  return (
    <aside className="trader-watchlist" aria-label={T.heading}>
      <div className="trader-watch-head">
        <h2>{T.heading}</h2>
        <button className="kc-btn kc-dark kc-small" type="button" title={T.tvTip} onClick={() => setImporting(true)}>
          {T.tv}
        </button>
      </div>
      {importing && (
        <TradingViewImport
          onClose={() => setImporting(false)}
          onImported={reload}
        />
      )}
      <form
        className="trader-watch-add"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input className="field" aria-label={T.placeholder} placeholder={T.placeholder} list="trader-watch-bases" value={text} onChange={(e) => setText(e.target.value)} />
        <datalist id="trader-watch-bases">
          {offered.map((b) => (
            <option key={b} value={b} />
          ))}
        </datalist>
        <button className="kc-btn kc-dark kc-small" type="submit" disabled={!text.trim()}>
          {T.add}
        </button>
      </form>
      {message && <p className="trader-note">{message}</p>}
      {note && <p className="trader-note">{note}</p>}
      {rows === null ? null : rows.length === 0 ? (
        <p className="trader-muted">{T.empty}</p>
      ) : (
        <ul>
          {rows.map((r) => {
            const name = r.display_symbol || r.symbol;
            const up = (r.change_24h_pct ?? 0) >= 0;
            return (
              <li key={`${r.market}:${r.symbol}`} className={selected === r.symbol ? 'selected' : undefined}>
                <input
                  className="kc-check"
                  type="checkbox"
                  checked={r.checked !== false}
                  aria-label={(r.checked !== false ? T.show : T.hidden).replace('{name}', name)}
                  title={r.checked !== false ? T.showTip : T.hiddenTip}
                  onChange={(e) => void TraderApiClient.watchChecked(r.symbol, e.target.checked).then(reload, () => {})}
                />
                <button type="button" className="kc-plain trader-watch-row" onClick={() => onOpen(r)}>
                  <span className="name">{name}</span> <span className="tag">{r.market === 'perp' ? 'PERP' : 'SPOT'}</span>
                  {(r.active_setups ?? 0) > 0 && (
                    <span className="setups" aria-label={T.setupsLabel.replace('{n}', String(r.active_setups))}>
                      {T.setups.replace('{n}', String(r.active_setups))}
                    </span>
                  )}
                  <svg width="72" height="22" aria-hidden="true">
                    <path d={sparklinePath(r.spark ?? [])} fill="none" stroke={up ? 'var(--up, #3fb68b)' : 'var(--down, #e5707b)'} />
                  </svg>
                  <span className="price">{r.error ? '–' : formatPrice(r.price, r.decimals ?? 2)}</span>
                  <span className={up ? 'up' : 'down'}>
                    {typeof r.change_24h_pct === 'number' ? `${up ? '▲' : '▼'} ${Math.abs(r.change_24h_pct).toFixed(1)}%` : '–'}
                  </span>
                  {r.market === 'perp' && perpLine(r) && <span className="perp">{perpLine(r)}</span>}
                  {(r.error || r.note || r.stale) && <span className="warn">{r.error || r.note || 'Stale feed'}</span>}
                </button>
                <button
                  className="kc-btn kc-dark kc-small"
                  type="button"
                  aria-label={`${T.remove} ${name}`}
                  onClick={async () => {
                    const sym = r.watch_symbol || r.symbol;
                    const yes = await confirm({ title: T.removeTitle.replace('{name}', sym), body: T.removeBody, confirmLabel: T.remove, danger: false });
                    if (yes) TraderApiClient.unwatch(sym).then(reload, () => {});
                  }}
                >
                  ×
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </aside>
  );
}
