// The schedule cards of a chat: a proposed or approved schedule, and a change Korvi proposes to
// one. The schedule card reloads whenever the schedules change elsewhere.

import { Check } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import type { Card } from '../../core/helpers';
import { dollars, type Schedule } from './rules';
import { SCHEDULE_TEXT as T } from './texts';
import './schedules.css';

export const SCHEDULES_CHANGED = 'korvi:schedules-changed';

export interface ScheduleCardProps {
  scheduleId: string;
  onEdit: (schedule: Schedule, activate: boolean) => void;
  onOpenScheduled: () => void;
  onChanged: () => void;
}

type Loaded = { kind: 'loading' } | { kind: 'failed' } | { kind: 'cancelled' } | { kind: 'shown'; schedule: Schedule };

/** Only a schedule that is gone reads as cancelled; any other failure may pass, so it is said as such. */
function isGone(err: unknown): boolean {
  return err instanceof Error && err.message.startsWith('404:');
}

export function ScheduleCard({ scheduleId, onEdit, onOpenScheduled, onChanged }: ScheduleCardProps) {
  const [state, setState] = useState<Loaded>({ kind: 'loading' });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const load = useCallback(() => {
    let live = true;
    api.schedule(scheduleId).then(
      (s) => live && setState({ kind: 'shown', schedule: s as Schedule }),
      (err: unknown) => live && setState((now) => (now.kind === 'cancelled' ? now : { kind: isGone(err) ? 'cancelled' : 'failed' })),
    );
    return () => {
      live = false;
    };
  }, [scheduleId]);

  useEffect(() => {
    let stop = load();
    const again = () => {
      stop();
      stop = load();
    };
    window.addEventListener(SCHEDULES_CHANGED, again);
    return () => {
      stop();
      window.removeEventListener(SCHEDULES_CHANGED, again);
    };
  }, [load]);

  if (state.kind === 'loading') return <div className="message-card schedule-card muted">{T.loadingCard}</div>;
  if (state.kind === 'cancelled') return <div className="message-card schedule-card muted">{T.cancelled}</div>;
  if (state.kind === 'failed')
    return (
      <div className="message-card schedule-card muted" role="status">
        {T.loadFailed}
      </div>
    );

  const s = state.schedule;
  const proposed = s.status === 'proposed';
  const run = async (call: () => Promise<void>) => {
    setBusy(true);
    setError('');
    try {
      await call();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const next = (s.next_runs ?? []).map((r) => r.label).filter(Boolean).join(' · ') || '—';
  const tools = s.tools?.length ? s.tools.join(', ') : T.usualTools;

  return (
    <div className="message-card schedule-card" data-testid="schedule-card">
      <p className="schedule-lead">{proposed ? T.leadProposed : T.leadApproved}</p>
      <h3>{s.name}</h3>
      {s.instruction && <p>{s.instruction}</p>}
      <dl className="schedule-facts">
        <dt>{T.when}</dt>
        <dd>{s.description}</dd>
        <dt>{T.nextRuns}</dt>
        <dd>{next}</dd>
        <dt>{T.uses}</dt>
        <dd>{tools}</dd>
        <dt>{T.cost}</dt>
        <dd>{T.costLine(dollars(s.estimated_cost_usd), dollars(s.cost_cap_run_usd), dollars(s.cost_cap_month_usd))}</dd>
      </dl>
      {proposed ? (
        <div className="schedule-actions">
          <button
            type="button"
            className="kc-btn kc-steel"
            disabled={busy}
            onClick={() =>
              void run(async () => {
                const saved = (await api.activateSchedule(s.id, {})) as Schedule;
                setState({ kind: 'shown', schedule: saved });
                onChanged();
              })
            }
          >
            <Check size={13} aria-hidden="true" /> {T.scheduleIt}
          </button>
          <button type="button" className="link-btn" disabled={busy} onClick={() => onEdit(s, true)}>
            {T.edit}
          </button>
          <button
            type="button"
            className="link-btn"
            disabled={busy}
            onClick={() =>
              void run(async () => {
                await api.deleteSchedule(s.id);
                setState({ kind: 'cancelled' });
                onChanged();
              })
            }
          >
            {T.cancel}
          </button>
        </div>
      ) : (
        <p className="schedule-done">
          {T.scheduled}{' '}
          <button type="button" className="link-btn" onClick={onOpenScheduled}>
            {T.seeIt}
          </button>
        </p>
      )}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

export interface ScheduleChangeCardProps {
  card: Card;
  messageId: string;
  index: number;
  onChanged: () => void;
}

export function ScheduleChangeCard({ card, messageId, index, onChanged }: ScheduleChangeCardProps) {
  const [shown, setShown] = useState<Card>(card);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const decide = async (decision: 'confirm' | 'cancel') => {
    setBusy(true);
    setError('');
    try {
      const reply = (await api.decideCard(messageId, index, decision)) as Record<string, unknown> | null;
      setShown((c) => ({ ...c, ...(reply ?? {}) }));
      onChanged();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const status = shown.status;
  const result = typeof shown.result === 'string' && shown.result ? shown.result : status === 'confirmed' ? T.done : T.changeCancelled;
  return (
    <div className="message-card schedule-card" data-testid="schedule-change-card">
      <p className="schedule-lead">{T.changeLead}</p>
      <p>{String(shown.summary ?? '')}</p>
      {status === 'pending' || status === undefined ? (
        <div className="schedule-actions">
          <button type="button" className="kc-btn kc-steel" disabled={busy} onClick={() => void decide('confirm')}>
            <Check size={13} aria-hidden="true" /> {T.confirm}
          </button>
          <button type="button" className="link-btn" disabled={busy} onClick={() => void decide('cancel')}>
            {T.cancel}
          </button>
        </div>
      ) : (
        <p className="schedule-done">{result}</p>
      )}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
