// What the user's own numbers mean: position size, loss at the stop with fees, and for perps an
// estimated liquidation price. Checks and warnings come in a fixed order.

export interface RiskInput {
  account: string;
  risk: string;
  entry: string;
  stop: string;
  leverage: string;
  market: 'spot' | 'perp';
  maintenance: string;
  fee: string;
}

export const defaultRiskInput: RiskInput = { account: '10000', risk: '1', entry: '', stop: '', leverage: '1', market: 'spot', maintenance: '2.5', fee: '0.05' };

export interface RiskResult {
  direction: 'long' | 'short';
  size: number;
  value: number;
  margin: number;
  distancePct: number;
  fees: number;
  loss: number;
  leverage: number;
  liquidation: number | null;
  liquidatedFirst: boolean;
  warnings: { text: string; danger: boolean }[];
}

export const RISK_TEXTS = {
  account: 'Enter your account size.',
  risk: "Enter the % of the account you'd risk (more than 0, at most 100).",
  prices: 'Enter an entry and a stop price.',
  same: 'The stop has to be away from the entry.',
  liquidated: "At {L}x the estimated liquidation ({price}) comes before your stop ({stop}): you'd be liquidated first. Lower the leverage or move the stop.",
  margin: 'This position needs {margin} of margin, more than the whole account ({account}).',
  spot: 'On spot this size costs {value}, more than the account ({account}). Without leverage the most you can buy is {most}.',
  streak: "Risking {risk}% on one trade: a run of losses (the engine's record has streaks of 7+) would cut the account fast.",
  wipe: 'At {L}x a {pct}% move against you wipes out the margin.',
} as const;

const num = (s: string) => (s.trim() === '' ? NaN : Number(s));

/** en-US grouping: no decimals from 1000 up, two from 1, six below. */
export function amount(v: number): string {
  if (!Number.isFinite(v)) return '–';
  const a = Math.abs(v);
  const digits = a >= 1000 ? 0 : a >= 1 ? 2 : 6;
  return v.toLocaleString('en-US', { maximumFractionDigits: digits });
}

const fillIn = (t: string, v: Record<string, string | number>) => t.replace(/\{(\w+)\}/g, (_, k: string) => String(v[k]));

export function computeRisk(input: RiskInput): { error: string } | RiskResult {
  const account = num(input.account);
  const risk = num(input.risk);
  const entry = num(input.entry);
  const stop = num(input.stop);
  if (!(account > 0)) return { error: RISK_TEXTS.account };
  if (!(risk > 0) || risk > 100) return { error: RISK_TEXTS.risk };
  if (!(entry > 0) || !(stop > 0)) return { error: RISK_TEXTS.prices };
  if (entry === stop) return { error: RISK_TEXTS.same };
  const perp = input.market === 'perp';
  const L = perp ? Math.max(1, num(input.leverage) || 1) : 1;
  const long = stop < entry;
  const R = (account * risk) / 100;
  const d = Math.abs(entry - stop);
  const size = R / d;
  const value = size * entry;
  const margin = value / L;
  const f = (num(input.fee) || 0) / 100;
  const fees = value * f + size * stop * f;
  const loss = R + fees;
  let liquidation: number | null = null;
  let liquidatedFirst = false;
  if (perp) {
    const m = Math.max(0, num(input.maintenance) || 0) / 100;
    const liq = long ? entry * (1 - 1 / L + m) : entry * (1 + 1 / L - m);
    liquidation = liq > 0 ? liq : null;
    liquidatedFirst = liquidation !== null && (long ? liquidation >= stop : liquidation <= stop);
  }
  const warnings: { text: string; danger: boolean }[] = [];
  if (liquidatedFirst) warnings.push({ text: fillIn(RISK_TEXTS.liquidated, { L, price: amount(liquidation!), stop: amount(stop) }), danger: true });
  if (margin > account) warnings.push({ text: fillIn(RISK_TEXTS.margin, { margin: amount(margin), account: amount(account) }), danger: false });
  else if (!perp && value > account) warnings.push({ text: fillIn(RISK_TEXTS.spot, { value: amount(value), account: amount(account), most: amount(account / entry) }), danger: false });
  if (risk > 2) warnings.push({ text: fillIn(RISK_TEXTS.streak, { risk }), danger: false });
  if (L >= 10) warnings.push({ text: fillIn(RISK_TEXTS.wipe, { L, pct: (100 / L).toFixed(1) }), danger: false });
  return { direction: long ? 'long' : 'short', size, value, margin, distancePct: (d / entry) * 100, fees, loss, leverage: L, liquidation, liquidatedFirst, warnings };
}
