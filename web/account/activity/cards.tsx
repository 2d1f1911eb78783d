// The chat cards that ask for something on this computer before Korvi can go on: a permission the
// paused task waits for, an app or service to switch on, and a calendar for a new reminder.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { openLink, relaunchApp } from '../../core/bridge';
import { isWebLink, offersRelaunch, retryVerdict, shortError, stringList } from './rules';
import { CALENDAR_NAMES, OFFER_TEXT, PERMISSION_TEXT as P, REMINDER_TEXT as R } from './texts';

type Card = Record<string, unknown>;
const RETRY_EVERY_MS = 2000;

const send = (text: string) => window.dispatchEvent(new CustomEvent('korvi-send', { detail: text }));

export function MacPermissionCard({ card }: { card: Card }) {
  const [state, setState] = useState<'waiting' | 'started' | 'ended'>('waiting');
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  // Two late answers must not start the task twice.
  const taken = useRef(false);
  const missing = stringList(card.missing);
  const why = (card.why && typeof card.why === 'object' ? card.why : {}) as Record<string, unknown>;
  const taskId = String(card.task_id ?? '');

  useEffect(() => {
    if (state !== 'waiting' || !taskId) return;
    let live = true;
    const timer = window.setInterval(() => {
      api.retryAfterPermission(taskId).then(
        (reply) => live && take(retryVerdict({ reply })),
        (error) => live && take(retryVerdict({ error })),
      );
    }, RETRY_EVERY_MS);
    const take = (verdict: ReturnType<typeof retryVerdict>) => {
      if (taken.current) return;
      if (verdict === 'missing') setError('');
      if (verdict === 'started' || verdict === 'ended') {
        taken.current = true;
        setState(verdict);
      }
    };
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [state, taskId]);

  const openPane = (pane: string) =>
    api.openMacPane(pane).then(
      (r) => {
        const message = (r as { message?: unknown } | null)?.message;
        setNote(typeof message === 'string' ? message : '');
      },
      (err) => setError(shortError(err)),
    );
  const relaunch = () => {
    try {
      if (!relaunchApp()) setError(P.relaunchUnavailable);
    } catch (err) {
      setError(shortError(err));
    }
  };

  return (
    <div className="message-card approval-card mac-permission" data-state={state}>
      <p className="approval-lead">{P.lead}</p>
      <ul>
        {missing.map((pane) => (
          <li key={pane}>
            <strong>{pane}</strong> {typeof why[pane] === 'string' ? String(why[pane]) : ''}
          </li>
        ))}
      </ul>
      {stringList(card.steps).length > 0 && (
        <ol>
          {stringList(card.steps).map((s, i) => (
            <li key={i}>{s}</li>
          ))}
        </ol>
      )}
      {typeof card.relaunch === 'string' && card.relaunch && <p>{card.relaunch}</p>}
      <div className="approval-actions">
        {missing.map((pane) => (
          <button key={pane} type="button" className="kc-btn kc-steel" onClick={() => void openPane(pane)}>
            {P.openPane(pane)}
          </button>
        ))}
        {state === 'waiting' && offersRelaunch(card.can_relaunch, missing) && (
          <button className="kc-btn kc-dark kc-small" type="button" data-testid="relaunch-korvi" onClick={relaunch}>
            {P.relaunch}
          </button>
        )}
      </div>
      {note && <p className="muted">{note}</p>}
      <p className="muted" role="status">
        {state === 'waiting' ? P.waiting : state === 'started' ? P.started : P.ended}
      </p>
      {error && <p className="card-error">{error}</p>}
    </div>
  );
}

interface OfferOption {
  kind?: unknown;
  app?: unknown;
  label?: unknown;
  detail?: unknown;
  target?: unknown;
  service?: unknown;
}

export function ConnectOfferCard({ card }: { card: Card }) {
  const [done, setDone] = useState(false);
  const [note, setNote] = useState('');
  const options = (Array.isArray(card.options) ? card.options : []) as OfferOption[];
  const followUp = OFFER_TEXT.followUp(typeof card.original === 'string' ? card.original.trim() : '');
  const finish = (label: string) => {
    setDone(true);
    setNote(OFFER_TEXT.asking(label));
    send(followUp);
  };
  const choose = async (o: OfferOption) => {
    const label = String(o.label ?? '');
    try {
      if (o.kind === 'apple_app' && typeof o.app === 'string' && o.app) {
        const r = (await api.appleSwitch(o.app, true)) as { message?: unknown } | null;
        if (typeof r?.message === 'string' && r.message) setNote(r.message);
        else finish(label);
      } else if (o.kind === 'messages_reading') {
        const r = (await api.appleMessagesReading(true)) as { needs_fda?: unknown; steps?: unknown; url?: unknown } | null;
        if (r?.needs_fda) {
          setNote(OFFER_TEXT.needsFda + stringList(r.steps).join(' '));
          if (isWebLink(r.url)) void openLink(r.url);
        } else finish(label);
      } else {
        window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: typeof o.target === 'string' && o.target ? o.target : 'connectors' }));
        setNote(OFFER_TEXT.finishConnecting(typeof o.service === 'string' && o.service ? o.service : 'it'));
      }
    } catch (err) {
      setNote(shortError(err));
    }
  };
  return (
    <div className="message-card approval-card connect-offer">
      <p className="approval-lead">{String(card.title ?? '')}</p>
      {options.map((o, i) => (
        <div key={i} className="connect-offer-option">
          {typeof o.detail === 'string' && o.detail && <p>{o.detail}</p>}
          <button type="button" className="kc-btn kc-steel" disabled={done} onClick={() => void choose(o)}>
            {String(o.label ?? '')}
          </button>
        </div>
      ))}
      {note && (
        <p className="muted" role="status">
          {note}
        </p>
      )}
    </div>
  );
}

export function ReminderCalendarCard({ card }: { card: Card }) {
  const [state, setState] = useState<'open' | 'asked' | 'hidden'>('open');
  if (state === 'hidden') return null;
  const calendars = stringList(card.calendars).filter((c) => c in CALENDAR_NAMES);
  const title = String(card.title ?? '');
  const ask = (c: string) => {
    send(R.request(title, CALENDAR_NAMES[c]));
    setState('asked');
  };
  const always = (c: string) => api.setReminderCalendar(c).then(() => ask(c), () => {});
  const never = () => api.setReminderCalendar('never').then(() => setState('hidden'), () => {});
  return (
    <div className="message-card approval-card reminder-calendar">
      <p className="approval-lead">{R.lead}</p>
      {state === 'asked' ? (
        <p className="muted" role="status">
          {R.asking}
        </p>
      ) : (
        <div className="approval-actions">
          {calendars.map((c) => (
            <button key={`add-${c}`} type="button" className="kc-btn kc-steel" onClick={() => ask(c)}>
              {R.add(CALENDAR_NAMES[c])}
            </button>
          ))}
          {calendars.map((c) => (
            <button className="kc-btn kc-dark kc-small" key={`always-${c}`} type="button" onClick={() => void always(c)}>
              {R.always(CALENDAR_NAMES[c])}
            </button>
          ))}
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setState('hidden')}>
            {R.notNow}
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void never()}>
            {R.never}
          </button>
        </div>
      )}
    </div>
  );
}
