// The two alert dialogs of a chart read: the user's own alert at one of its levels, and an alert on
// the user's TradingView account, created only after its exact preview is shown.

import { useEffect, useMemo, useState } from 'react';
import { dismissProps, useOverlayOpen } from '../../../core/overlays';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { formatPrice } from '../chart/format';
import { levelAlert, levelList, TvPreview, tvRequest, whenAfterPick, type AlertRead, type LevelEntry, type When } from './levels';

function Modal({ title, onClose, children }: { title: string; onClose: () => void; children: React.ReactNode }) {
  useOverlayOpen(true);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div className="modal trader-alert-modal" role="dialog" aria-modal="true" aria-label={title}>
        <button type="button" className="icon-btn modal-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        {children}
      </div>
    </div>
  );
}

const entryText = (e: LevelEntry, d: number) => (e.low !== undefined && e.high !== undefined ? `${e.label} ${formatPrice(e.low, d)}–${formatPrice(e.high, d)}` : `${e.label} ${formatPrice(e.price, d)}`);

export function LevelAlertModal({ read, onClose, onSaved }: { read: AlertRead; onClose: () => void; onSaved?: () => void }) {
  const levels = useMemo(() => levelList(read), [read]);
  const d = read.decimals ?? 4;
  const [pick, setPick] = useState<number | 'own'>(levels.length ? 0 : 'own');
  const [own, setOwn] = useState('');
  const [when, setWhen] = useState<When>('above');
  const [note, setNote] = useState('');
  const [repeat, setRepeat] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [saved, setSaved] = useState(false);
  const entry = pick === 'own' ? null : levels[pick];
  const choose = (v: number | 'own') => {
    setPick(v);
    setWhen((w) => whenAfterPick(v === 'own' ? null : levels[v], w));
  };
  const save = () => {
    const price = entry ? entry.price : Number(own);
    if (!(price > 0)) {
      setMessage('Pick a level or type a price above zero.');
      return;
    }
    setBusy(true);
    TraderApiClient.saveUserAlert(levelAlert(read, entry, price, when, note, repeat)).then(
      () => {
        setBusy(false);
        setSaved(true);
        setMessage("Saved. It's in Charting & Trading → My alerts.");
        onSaved?.();
      },
      (e: unknown) => {
        setBusy(false);
        setMessage(toTraderError(e).message);
      },
    );
  };
  const whens: [When, string][] = [
    ['above', 'Closes above'],
    ['below', 'Closes below'],
    ['touch', 'Touches'],
    ...(entry?.low !== undefined ? [['zone', 'Enters the zone'] as [When, string]] : []),
  ];
  return (
    <Modal title="Alert me at a level" onClose={onClose}>
      <p className="eyebrow">MY ALERTS · {read.display_symbol || read.symbol}</p>
      <h2>Alert me at a level</h2>
      <p>You pick the level. The engine checks it after every 15-minute close and notifies you here.</p>
      <div role="radiogroup" aria-label="Level">
        {levels.map((e, i) => (
          <label key={`${e.label}${e.price}`}>
            <input className="kc-check" type="radio" name="level" checked={pick === i} onChange={() => choose(i)} /> {entryText(e, d)}
          </label>
        ))}
        <label>
          <input className="kc-check" type="radio" name="level" checked={pick === 'own'} onChange={() => choose('own')} /> My own price
        </label>
        {pick === 'own' && (
          <label>
            Price <input className="field" type="number" autoFocus value={own} onChange={(e) => setOwn(e.target.value)} />
          </label>
        )}
      </div>
      <div role="radiogroup" aria-label="When">
        {whens.map(([w, label]) => (
          <label key={w}>
            <input className="kc-check" type="radio" name="when" checked={when === w} onChange={() => setWhen(w)} /> {label}
          </label>
        ))}
      </div>
      <label>
        Note (optional) <input className="field" maxLength={300} placeholder="e.g. range low" value={note} onChange={(e) => setNote(e.target.value)} />
      </label>
      <label>
        <input className="kc-check" type="checkbox" checked={repeat} onChange={(e) => setRepeat(e.target.checked)} /> Keep it on after it fires (at most once an hour)
      </label>
      {message && <p role="status">{message}</p>}
      <div className="modal-actions">
        <button className="kc-btn kc-dark" type="button" onClick={onClose}>
          {saved ? 'Done' : 'Cancel'}
        </button>
        {!saved && (
          <button className="kc-btn kc-dark" type="button" disabled={busy} onClick={save}>
            {busy ? 'Saving…' : 'Save the alert'}
          </button>
        )}
      </div>
    </Modal>
  );
}

interface TvReply {
  details?: [string, string][] | { label: string; text: string }[] | Record<string, string>;
}

export function TradingViewAlertModal({ read, onClose }: { read: AlertRead; onClose: () => void }) {
  const levels = useMemo(() => levelList(read), [read]);
  const d = read.decimals ?? 4;
  const tv = useMemo(() => new TvPreview<TvReply>((req) => TraderApiClient.tvAlert<TvReply>(req)), []);
  const [pick, setPick] = useState(0);
  const [preview, setPreview] = useState<TvReply | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  useEffect(() => {
    const entry = levels[pick];
    if (!entry) return;
    setPreview(null);
    setError('');
    tv.request(tvRequest(read, entry)).then(
      (r) => r && setPreview(r),
      (e: unknown) => setError(toTraderError(e).message),
    );
  }, [pick, levels, read, tv]);
  const raw = preview?.details ?? [];
  const details = Array.isArray(raw)
    ? raw.map((x) => (Array.isArray(x) ? { label: x[0], text: x[1] } : x))
    : Object.entries(raw).map(([label, text]) => ({ label, text: String(text) }));
  const create = () => {
    setBusy(true);
    tv.confirm().then(
      () => {
        setBusy(false);
        setDone(true);
      },
      (e: unknown) => {
        setBusy(false);
        setError(toTraderError(e).message);
      },
    );
  };
  return (
    <Modal title="Set a TradingView alert" onClose={onClose}>
      <p className="eyebrow">TRADINGVIEW ALERT</p>
      <h2>Alert me at a level</h2>
      <p>Korvi asks before creating anything on your TradingView account. Pick the level; the exact alert is shown before you confirm.</p>
      <div role="radiogroup" aria-label="Level">
        {levels.map((e, i) => (
          <label key={`${e.label}${e.price}`}>
            <input className="kc-check" type="radio" name="tv-level" checked={pick === i} onChange={() => setPick(i)} /> {`${e.label} ${formatPrice(e.price, d)}`}
          </label>
        ))}
      </div>
      {preview ? (
        <dl className="tv-details">
          {details.map((x) => (
            <div key={x.label}>
              <dt>{x.label}</dt>
              <dd>{x.text}</dd>
            </div>
          ))}
        </dl>
      ) : (
        !error && <p>Preparing…</p>
      )}
      {error && <p role="alert">{error}</p>}
      {done && <p role="status">Alert created on TradingView.</p>}
      <div className="modal-actions">
        <button className="kc-btn kc-dark" type="button" onClick={onClose}>
          {done ? 'Done' : 'Cancel'}
        </button>
        {!done && (
          <button className="kc-btn kc-dark" type="button" disabled={!preview || busy} onClick={create}>
            {busy ? 'Creating…' : 'Create the alert'}
          </button>
        )}
      </div>
    </Modal>
  );
}
