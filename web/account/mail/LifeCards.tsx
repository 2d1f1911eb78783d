// The cards Korvi fills from the user's mail: deliveries, one tracking number, subscriptions and
// bills, and a month of spending. Their links come from outside mail, so only web links open.

import { openLink } from '../../core/bridge';
import { isWebLink } from '../activity/rules';
import { deliveryStatus, dollars, listOf, localToday, shipperLine, shortDate, textOf } from './rules';
import { LIFE_TEXT as T } from './texts';
import './mail.css';

type Card = Record<string, unknown>;

function WebButton({ url, label, primary }: { url: unknown; label: string; primary?: boolean }) {
  if (!isWebLink(url)) return null;
  return (
    <button type="button" className={primary ? 'kc-btn kc-steel kc-small' : 'kc-btn kc-dark kc-small'} onClick={() => void openLink(url)}>
      {label}
    </button>
  );
}

export function DeliveriesCard({ card }: { card: Card }) {
  const today = localToday();
  return (
    <div className="message-card life-card deliveries">
      <p className="approval-lead">{T.deliveries}</p>
      <table className="life-table">
        <tbody>
          {listOf(card.items).map((d, i) => (
            <tr key={i}>
              <td>
                <strong>{textOf(d.item)}</strong>
                <br />
                <small className="muted">{shipperLine(d.store, d.carrier)}</small>
              </td>
              <td className={`delivery-status ${textOf(d.status)}`.trim()}>{deliveryStatus(d.status, d.expected, today)}</td>
              <td>
                <WebButton url={d.tracking_url} label={T.track} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function TrackingCard({ card }: { card: Card }) {
  const carrier = textOf(card.carrier);
  const from = card.from_email && typeof card.from_email === 'object' ? (card.from_email as Card) : null;
  return (
    <div className="message-card life-card tracking">
      <p className="approval-lead">{carrier ? `${carrier} · ${textOf(card.number)}` : T.trackingNumber}</p>
      {from && (
        <p>
          <strong>{textOf(from.item)}</strong>
          {T.from}
          {textOf(from.store)}: {deliveryStatus(from.status, from.expected, localToday())}
        </p>
      )}
      {card.ambiguous === true && <p className="muted">{T.ambiguous}</p>}
      {textOf(card.note) && <p className="muted">{textOf(card.note)}</p>}
      <div className="approval-actions">
        <WebButton url={card.url} label={carrier === 'Amazon Logistics' ? T.openOrders : T.trackOn(carrier)} primary />
      </div>
    </div>
  );
}

const PERIODS = new Set(['monthly', 'yearly']);

export function SubscriptionsCard({ card }: { card: Card }) {
  return (
    <div className="message-card life-card subscriptions">
      <p className="approval-lead">{T.subscriptions}</p>
      <table className="life-table">
        <tbody>
          {listOf(card.items).map((s, i) => (
            <tr key={i}>
              <td>
                <strong>{textOf(s.merchant)}</strong>
                {textOf(s.increase) && <span className="price-up"> {textOf(s.increase)}</span>}
                {s.maybe_unused === true && <small className="muted"> {T.unused}</small>}
              </td>
              <td>
                {dollars(s.amount)}
                {PERIODS.has(textOf(s.period)) && <small className="muted"> {textOf(s.period)}</small>}
              </td>
              <td>{textOf(s.renews) && T.renews(shortDate(textOf(s.renews)))}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {textOf(card.note) && <p className="muted">{textOf(card.note)}</p>}
    </div>
  );
}

export function MoneyMonthCard({ card }: { card: Card }) {
  const byCategory = card.by_category && typeof card.by_category === 'object' ? Object.entries(card.by_category as Card) : [];
  return (
    <div className="message-card life-card money-month">
      <p className="approval-lead">{`${textOf(card.month)}: ${dollars(card.total)}`}</p>
      <table className="life-table">
        <tbody>
          {byCategory.map(([category, amount]) => (
            <tr key={category}>
              <td>{category}</td>
              <td>{dollars(amount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {listOf<unknown>(card.missing)
        .filter((m): m is string => typeof m === 'string')
        .map((m, i) => (
          <p key={i} className="muted">
            {m}
          </p>
        ))}
    </div>
  );
}
