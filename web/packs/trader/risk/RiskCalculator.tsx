// The risk calculator: the user's own numbers, or the plan box from the chart, turned into size,
// loss at the stop and (for perps) an estimated liquidation. Results follow every keystroke.

import { useEffect, useState } from 'react';
import { formatPrice } from '../chart/format';
import { computeRisk, defaultRiskInput, type RiskInput } from './risk';

export interface RiskPlan {
  entry: number;
  stop: number;
  market: 'spot' | 'perp';
  decimals: number;
  label: string;
}

const T = {
  note: 'Education, not advice: you enter every number. It shows what those numbers mean — position size, the loss if the stop is hit, and for perps an estimated liquidation price.',
  fromBox: 'From your position box: {label}',
  market: 'Market',
  spot: 'Spot',
  perps: 'Perps',
  account: 'Account size',
  risk: 'Risk per trade (%)',
  entry: 'Entry price',
  stop: 'Stop price',
  leverage: 'Leverage (x)',
  maintenance: 'Maintenance margin (%)',
  maintenanceHint: "An estimate: Hyperliquid uses half the initial margin at the coin's maximum leverage (2.5% at 20x). Check the exchange's own figure.",
  fee: 'Fee per side (%)',
  feeHint: 'Hyperliquid perps ≈ 0.045%, Coinbase spot 0.4–0.9%.',
  direction: 'Direction',
  long: '▲ Long (stop below entry)',
  short: '▼ Short (stop above entry)',
  size: 'Position size',
  value: 'Position value',
  margin: 'Margin',
  distance: 'Stop distance',
  loss: 'Loss at the stop',
  liquidation: 'Estimated liquidation',
  before: ' · before your stop',
};

const fix = (v: number, max: number) => v.toLocaleString('en-US', { maximumFractionDigits: max });

export function RiskCalculator({ plan }: { plan?: RiskPlan | null }) {
  const [input, setInput] = useState<RiskInput>(defaultRiskInput);
  useEffect(() => {
    if (!plan) return;
    setInput((i) => ({ ...i, entry: plan.entry.toFixed(plan.decimals), stop: plan.stop.toFixed(plan.decimals), market: plan.market }));
  }, [plan?.entry, plan?.stop, plan?.market, plan?.decimals]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = (k: keyof RiskInput) => (e: { target: { value: string } }) => setInput({ ...input, [k]: e.target.value });
  const field = (k: keyof RiskInput, label: string, hint?: string, step?: string) => (
    <label className="risk-field">
      <span>{label}</span>
      <input className="field" type="number" inputMode="decimal" step={step ?? 'any'} value={input[k]} onChange={set(k)} />
      {hint && <small>{hint}</small>}
    </label>
  );
  const r = computeRisk(input);
  const perp = input.market === 'perp';
  return (
    <section className="risk-calculator" aria-label="Risk calculator">
      <p className="risk-note">{T.note}</p>
      {plan && <p className="risk-plan">{T.fromBox.replace('{label}', plan.label)}</p>}
      <div role="radiogroup" aria-label={T.market} className="tc-group">
        {(['spot', 'perp'] as const).map((m) => (
          <button key={m} type="button" role="radio" aria-checked={input.market === m} className={input.market === m ? 'kc-plain active' : 'kc-plain'} onClick={() => setInput({ ...input, market: m })}>
            {m === 'spot' ? T.spot : T.perps}
          </button>
        ))}
      </div>
      {field('account', T.account)}
      {field('risk', T.risk)}
      {field('entry', T.entry)}
      {field('stop', T.stop)}
      {perp && field('leverage', T.leverage, undefined, '1')}
      {perp && field('maintenance', T.maintenance, T.maintenanceHint)}
      {field('fee', T.fee, T.feeHint)}
      {'error' in r ? (
        // Blank prices are where every plan starts: a prompt, not a mistake.
        <p className={input.entry.trim() === '' && input.stop.trim() === '' ? 'risk-prompt' : 'risk-error'}>{r.error}</p>
      ) : (
        <>
          <dl className="risk-results">
            <dt>{T.direction}</dt>
            <dd>{r.direction === 'long' ? T.long : T.short}</dd>
            <dt>{T.size}</dt>
            <dd>{fix(r.size, 6)} units</dd>
            <dt>{T.value}</dt>
            <dd>
              {fix(r.value, 2)} ({Math.round((r.value / Number(input.account)) * 100)}% of the account)
            </dd>
            {perp && (
              <>
                <dt>{T.margin}</dt>
                <dd>{fix(r.margin, 2)}</dd>
              </>
            )}
            <dt>{T.distance}</dt>
            <dd>{r.distancePct.toFixed(2)}% from entry</dd>
            <dt>{T.loss}</dt>
            <dd>
              {r.loss.toFixed(2)} ({((r.loss / Number(input.account)) * 100).toFixed(2)}% of the account, fees included)
            </dd>
            {perp && (
              <>
                <dt>{T.liquidation}</dt>
                <dd className={r.liquidatedFirst ? 'danger' : undefined}>
                  {formatPrice(r.liquidation, plan?.decimals ?? 4)}
                  {r.liquidatedFirst && T.before}
                </dd>
              </>
            )}
          </dl>
          {r.warnings.map((w) => (
            <p key={w.text} role="alert" className={w.danger ? 'risk-warn danger' : 'risk-warn'}>
              ⚠ {w.text}
            </p>
          ))}
        </>
      )}
    </section>
  );
}
