// The editor of one of the user's own alerts: where, which condition and its fields, the note,
// repeating and quiet hours.

import { useState } from 'react';
import { timeframeLabels, timeframes } from '../chart/tables';
import type { Market } from '../client/TraderApiClient';
import { Choice } from '../view/Choice';
import { patternName } from './levels';
import { COOLDOWNS, cooldownLabel, defaultQuietHours, defaultsOf, KINDS, missingParams, paramsToSend, TIMEFRAME_KINDS, type AlertMarket, type UserAlert } from './alertKinds';

interface Props {
  alert: UserAlert;
  markets: readonly AlertMarket[];
  busy: boolean;
  onCancel: () => void;
  onSave: (alert: UserAlert) => void;
}

const choice = (value: string, options: [string, string][], set: (v: string) => void, label: string) => <Choice label={label} value={value} options={options} onChange={set} />;

const NO_MARKETS = 'Add a coin to your watchlist first: an alert watches one of its markets.';

export function AlertEditor({ alert, markets, busy, onCancel, onSave }: Props) {
  const [a, setA] = useState<UserAlert>(alert);
  const [missing, setMissing] = useState<'' | 'market' | 'level'>('');
  const p = a.params;
  const set = (change: Partial<UserAlert>) => setA((old) => ({ ...old, ...change }));
  const param = (k: string, v: string | number) => setA((old) => ({ ...old, params: { ...old.params, [k]: v } }));
  const text = (k: string) => String(p[k] ?? '');
  const num = (k: string, label: string, attrs: { min?: number; max?: number; step?: number | 'any'; required?: boolean } = {}) => (
    <label>
      {label} <input className="field" type="number" inputMode="decimal" value={text(k)} onChange={(e) => param(k, e.target.value)} aria-invalid={missing === 'level' && attrs.required && text(k).trim() === '' ? true : undefined} {...attrs} />
    </label>
  );
  const own = `${a.market}:${a.symbol}`;
  const options: [string, string][] = markets.map((m) => [`${m.market}:${m.symbol}`, m.display]);
  if (a.symbol && !options.some(([v]) => v === own)) options.unshift([own, a.symbol]);
  const save = () => {
    if (!a.symbol) {
      setMissing('market');
      return;
    }
    if (missingParams(a.kind, p).length > 0) {
      setMissing('level');
      return;
    }
    onSave({ ...a, params: paramsToSend(a.kind, p) });
  };
  return (
    <form
      className="trader-alert-editor"
      aria-label="Alert"
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      {options.length > 0 ? (
        <label>
          Market{' '}
          {choice(own, options, (v) => {
            const at = v.indexOf(':');
            set({ market: v.slice(0, at) as Market, symbol: v.slice(at + 1) });
          }, 'Market')}
        </label>
      ) : (
        <p className="trader-muted">{NO_MARKETS}</p>
      )}
      {a.kind !== 'trendline' && (
        <label>
          When{' '}
          {choice(
            a.kind,
            KINDS.filter((k) => k.kind !== 'trendline').map((k) => [k.kind, k.label]),
            (kind) => set({ kind, params: defaultsOf(kind) }),
            'When',
          )}
        </label>
      )}
      {(a.kind === 'price_cross' || a.kind === 'price_touch') && num('level', 'Level', { required: true, min: 0, step: 'any' })}
      {a.kind === 'price_cross' &&
        choice(text('direction'), [['above', 'closes above'], ['below', 'closes below'], ['either', 'either way']], (v) => param('direction', v), 'Direction')}
      {a.kind === 'zone' && (
        <>
          {num('low', 'From', { required: true, min: 0, step: 'any' })}
          {num('high', 'to', { required: true, min: 0, step: 'any' })}
          {choice(text('event'), [['enter', 'enters it'], ['exit', 'closes outside it']], (v) => param('event', v), 'Zone event')}
        </>
      )}
      {a.kind === 'pattern' && (
        <>
          {choice(text('event'), [['breaks', 'breaks out'], ['forms', 'forms']], (v) => param('event', v), 'Pattern event')}
          <input className="field" aria-label="Pattern" placeholder="any pattern (or e.g. bull_flag)" value={text('pattern')} onChange={(e) => param('pattern', e.target.value)} onBlur={(e) => param('pattern', patternName(e.target.value))} />
        </>
      )}
      {a.kind === 'oi_change' && (
        <>
          {choice(text('direction'), [['either', 'up or down'], ['up', 'up'], ['down', 'down']], (v) => param('direction', v), 'Open interest direction')}
          {num('pct', 'by', { min: 0.5, step: 0.1 })} %{num('hours', 'within', { min: 1, max: 168, step: 1 })} h
          <p className="trader-muted">Needs that much collected open-interest history (it&apos;s recorded from when collection began).</p>
        </>
      )}
      {a.kind === 'funding' && choice(text('event'), [['flip', 'flips sign'], ['extreme', 'goes extreme (0.04% per 8h or more)']], (v) => param('event', v), 'Funding event')}
      {a.kind === 'volume_spike' && (
        <>
          {num('ratio', 'At least', { min: 1.1, step: 0.1 })} × the 20-candle average
        </>
      )}
      {a.kind === 'flow' && choice(text('event'), [['spot_led', 'spot-led move'], ['perp_led', 'perp-led move']], (v) => param('event', v), 'Flow event')}
      {TIMEFRAME_KINDS.includes(a.kind) && (
        <label>
          On{' '}
          {choice(a.timeframe, timeframes.map((tf) => [tf, `${timeframeLabels[tf]} candles`]), (v) => set({ timeframe: v }), 'On')}
        </label>
      )}
      <label>
        Note <input className="field" maxLength={300} placeholder="optional" value={a.note} onChange={(e) => set({ note: e.target.value })} />
      </label>
      <label>
        <input className="kc-check" type="checkbox" checked={a.repeat} onChange={(e) => set({ repeat: e.target.checked })} /> Keep it on after it fires
      </label>
      {a.repeat && (
        <label>
          At most once every{' '}
          {choice(String(a.cooldown_minutes), COOLDOWNS.map((m) => [String(m), cooldownLabel(m)]), (v) => set({ cooldown_minutes: Number(v) }), 'At most once every')}
        </label>
      )}
      <label>
        <input className="kc-check" type="checkbox" checked={a.quiet_hours !== null} onChange={(e) => set({ quiet_hours: e.target.checked ? defaultQuietHours() : null })} /> Quiet hours
      </label>
      {a.quiet_hours && (
        <>
          <label>
            Quiet from <input className="field" type="time" value={a.quiet_hours.start} onChange={(e) => set({ quiet_hours: { ...a.quiet_hours!, start: e.target.value } })} />
          </label>
          <label>
            Quiet until <input className="field" type="time" value={a.quiet_hours.end} onChange={(e) => set({ quiet_hours: { ...a.quiet_hours!, end: e.target.value } })} />
          </label>
          <p className="trader-muted">{a.quiet_hours.tz} · still listed in the bell, silently</p>
        </>
      )}
      {missing === 'level' && <p className="trader-note warn">Fill in the level (or both ends of the zone) first.</p>}
      {missing === 'market' && <p className="trader-note warn">{NO_MARKETS}</p>}
      <div className="modal-actions">
        <button className="kc-btn kc-dark" type="button" onClick={onCancel}>
          Cancel
        </button>
        <button className="kc-btn kc-dark" type="submit" disabled={busy}>
          Save alert
        </button>
      </div>
    </form>
  );
}
