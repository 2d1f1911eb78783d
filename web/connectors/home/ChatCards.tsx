// The car, virtual-key and away-plan cards Korvi puts in the chat. They hold no state.

import { BatteryMedium, Car, House, KeyRound } from 'lucide-react';
import { openWebLink } from '../kit/notices';
import { awayUntilText, carDataAge } from './homeText';
import { HOME_TEXT } from './texts';

type Rec = Record<string, unknown>;
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const texts = (v: unknown) => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string') : []);

export function CarStatusCard({ card }: { card: Rec }) {
  const data = (card.data ?? {}) as Rec;
  const level = num(data.battery_level);
  const range = num(data.battery_range);
  const inside = num(data.inside_temp);
  return (
    <div className="approval-card car-card">
      <p>
        <Car size={14} aria-hidden="true" /> <strong>{String(card.name ?? '')}</strong>
      </p>
      {card.needs_wake ? (
        <p>
          {HOME_TEXT.asleep} {HOME_TEXT.wakeNote} {HOME_TEXT.wakeAsk}
        </p>
      ) : (
        <>
          <p className="car-facts">
            {level !== null && (
              <span>
                <BatteryMedium size={14} aria-hidden="true" /> {level}%{range !== null && ` · ${Math.round(range)} mi`}
              </span>
            )}
            {typeof data.charging_state === 'string' && data.charging_state && <span>{data.charging_state}</span>}
            {typeof data.locked === 'boolean' && <span className={data.locked ? undefined : 'warn'}>{data.locked ? 'Locked' : 'Unlocked'}</span>}
            {typeof data.sentry_mode === 'boolean' && <span>Sentry {data.sentry_mode ? 'on' : 'off'}</span>}
            {inside !== null && <span>Inside {Math.round(inside)}°C</span>}
          </p>
          <p className="muted">As of {carDataAge(card.age_s)}</p>
        </>
      )}
    </div>
  );
}

export function VirtualKeyCard({ card }: { card: Rec }) {
  const url = typeof card.url === 'string' ? card.url : '';
  return (
    <div className="approval-card virtual-key">
      <p>
        <KeyRound size={14} aria-hidden="true" /> <strong>{HOME_TEXT.keyTitle}</strong>
      </p>
      <p>{HOME_TEXT.keyWhy}</p>
      <ol>
        {texts(card.steps).map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
      <button type="button" className="primary-button" onClick={() => openWebLink(url)}>
        {HOME_TEXT.keyOpen}
      </button>
      <p className="muted small">{url}</p>
    </div>
  );
}

export function AwayPlanCard({ card }: { card: Rec }) {
  return (
    <div className="approval-card away-plan">
      <p>
        <House size={14} aria-hidden="true" />
        {HOME_TEXT.watch}
        {awayUntilText(card.until)}
      </p>
      <ul>
        {texts(card.items).map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ul>
      <p className="muted">{HOME_TEXT.watchNote}</p>
    </div>
  );
}
