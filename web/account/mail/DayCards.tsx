// The day brief's cards: what the day holds, and the actions Korvi offers to handle.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { listOf, textOf } from './rules';
import { DAY_TEXT as T } from './texts';

type Card = Record<string, unknown>;

export function YourDayCard({ card }: { card: Card }) {
  const groups = (card.groups && typeof card.groups === 'object' ? card.groups : {}) as Record<string, unknown>;
  const notChecked = listOf<unknown>(card.not_checked).filter((n): n is string => typeof n === 'string');
  return (
    <div className="message-card your-day">
      <p className="approval-lead">{T.lead}</p>
      {T.groups.map(([key, title]) => {
        const items = listOf(groups[key]);
        if (items.length === 0) return null;
        return (
          <section key={key} className={`day-group day-${key}`}>
            <h4>{title}</h4>
            <ul>
              {items.map((item, i) => (
                <li key={i}>
                  {textOf(item.text)} {textOf(item.source) && <small className="muted">{textOf(item.source)}</small>}
                </li>
              ))}
            </ul>
          </section>
        );
      })}
      {notChecked.length > 0 && <p className="muted">{T.notChecked + notChecked.join(', ')}</p>}
    </div>
  );
}

interface Action {
  id: string;
  label: string;
  always: boolean;
}

export function DayActionsCard({ card, conversationId, onDone }: { card: Card; conversationId: string; onDone?: () => void }) {
  const actions: Action[] = listOf(card.actions).map((a) => ({ id: String(a.id ?? ''), label: textOf(a.label), always: a.always === true }));
  // Actions that always ask again before sending start unticked.
  const [ticked, setTicked] = useState(() => new Set(actions.filter((a) => !a.always).map((a) => a.id)));
  const [state, setState] = useState<'waiting' | 'running' | 'done'>('waiting');
  const [problem, setProblem] = useState('');
  const run = async (selected: string[]) => {
    setState('running');
    setProblem('');
    try {
      await api.lifeRunActions(String(card.card_id ?? ''), conversationId, selected);
      setState('done');
      onDone?.();
    } catch (err) {
      // Nothing was handled: say so and let the user try again.
      setProblem(errorText(err, T.runFailed));
      setState('waiting');
    }
  };
  const toggle = (id: string, on: boolean) =>
    setTicked((s) => {
      const next = new Set(s);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  const waiting = state === 'waiting';
  return (
    <div className="message-card approval-card day-actions" data-state={state}>
      <p className="approval-lead">{T.actionsLead}</p>
      <ul className="day-action-list">
        {actions.map((a) => (
          <li key={a.id}>
            <label>
              <input className="kc-check" type="checkbox" checked={ticked.has(a.id)} disabled={!waiting} onChange={(e) => toggle(a.id, e.target.checked)} /> {a.label}
            </label>
            {a.always && <small className="muted"> {T.alwaysNote}</small>}
          </li>
        ))}
      </ul>
      {waiting ? (
        <div className="approval-actions">
          <button
            type="button"
            className="kc-btn kc-steel"
            disabled={ticked.size === 0}
            onClick={() => void run(actions.filter((a) => ticked.has(a.id)).map((a) => a.id))}
          >
            {T.run}
          </button>
          <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void run([])}>
            {T.notNow}
          </button>
        </div>
      ) : (
        <p className="muted" role="status">
          {state === 'running' ? T.working : T.done}
        </p>
      )}
      {problem && (
        <p className="card-error" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
