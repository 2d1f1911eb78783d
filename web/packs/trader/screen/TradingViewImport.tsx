// Adding the coins of one of the user's TradingView watchlists. Reading them changes nothing on
// TradingView.

import { useEffect, useState } from 'react';
import { Dialog } from '../../../core/ui';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';

interface TvList {
  name: string;
  bases: string[];
}

const T = {
  title: 'From TradingView',
  reading: 'Reading your watchlists…',
  none: 'No TradingView watchlists found.',
  added: 'Added {n}',
  unknown: "; the engine doesn't scan {list} yet",
  readOnly: 'Read-only: nothing on TradingView changes.',
  close: 'Close',
};

/** A list's button text: its name and its first eight bases. */
export const listLine = (l: TvList) => `${l.name} · ${l.bases.slice(0, 8).join(' · ')}${l.bases.length > 8 ? ' …' : ''}`;

export function TradingViewImport({ onClose, onImported }: { onClose: () => void; onImported: () => void }) {
  const [lists, setLists] = useState<TvList[] | null>(null);
  const [message, setMessage] = useState('');
  const [result, setResult] = useState('');
  useEffect(() => {
    let live = true;
    TraderApiClient.tvWatchlists<{ watchlists?: TvList[]; message?: string | null }>().then(
      (r) => {
        if (!live) return;
        const found = (r.watchlists ?? []).filter((l) => l && typeof l.name === 'string' && Array.isArray(l.bases));
        setLists(found);
        setMessage(r.message || (found.length === 0 ? T.none : ''));
      },
      (e: unknown) => {
        if (!live) return;
        setLists([]);
        setMessage(toTraderError(e).message);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const pick = (l: TvList) =>
    TraderApiClient.importBases<{ added?: string[]; unknown?: string[] }>(l.bases).then(
      (r) => {
        const unknown = r.unknown ?? [];
        setResult(`${T.added.replace('{n}', String(r.added?.length ?? 0))}${unknown.length ? T.unknown.replace('{list}', unknown.join(', ')) : ''}.`);
        onImported();
      },
      (e: unknown) => setResult(toTraderError(e).message),
    );
  return (
    <Dialog title={T.title} onClose={onClose} size="small" closeLabel={T.close}>
      {lists === null ? <p className="trader-muted">{T.reading}</p> : message && <p className="trader-muted">{message}</p>}
      {lists?.map((l) => (
        <button key={l.name} className="kc-btn kc-dark trader-tv-list" type="button" onClick={() => void pick(l)}>
          {listLine(l)}
        </button>
      ))}
      {result && <p role="status">{result}</p>}
      <p className="trader-muted">{T.readOnly}</p>
    </Dialog>
  );
}
