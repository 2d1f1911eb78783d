// The morning brief's time and switch, and clearing the lists Korvi keeps from the user's mail.

import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { Switch } from '../../core/ui';
import { BRIEF_TEXT as T } from './texts';

interface Brief {
  enabled?: boolean;
  time?: string;
}

const settingsOf = (reply: unknown): Brief | null => {
  const s = (reply as { settings?: unknown } | null)?.settings;
  return s && typeof s === 'object' ? (s as Brief) : null;
};

export function MorningBriefSettings() {
  const [shown, setShown] = useState<Brief | null>(null);
  const [problem, setProblem] = useState('');
  const [cleared, setCleared] = useState('');
  // What the backend last accepted: a failed save goes back to it.
  const saved = useRef<Brief>({});
  useEffect(() => {
    let live = true;
    api.lifeBrief().then(
      (r) => {
        const s = settingsOf(r);
        if (!live || !s) return;
        saved.current = s;
        setShown(s);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (!shown) return null;

  const change = async (changes: Brief) => {
    setShown((s) => ({ ...s, ...changes }));
    setProblem('');
    try {
      const s = settingsOf(await api.saveLifeBrief(changes));
      if (s) saved.current = s;
      setShown(saved.current);
    } catch {
      setShown(saved.current);
      setProblem(T.saveFailed);
    }
  };
  const clear = async (list: string, name: string) => {
    setCleared('');
    try {
      const n = (await api.lifeClearList(list)) as { cleared?: unknown } | null;
      setCleared(T.cleared(name, typeof n?.cleared === 'number' ? n.cleared : 0));
    } catch (err) {
      setCleared(errorText(err, T.clearFailed));
    }
  };

  return (
    <section className="settings-section mail-settings brief-settings">
      <h3>{T.heading}</h3>
      <div className="settings-row">
        <div className="settings-row-text">
          <strong>{T.rowTitle}</strong>
          <p>{T.rowDetail}</p>
        </div>
        <div className="settings-row-control">
          <input
            className="field"
            type="time"
            aria-label={T.time}
            name={T.time}
            value={shown.time ?? ''}
            disabled={!shown.enabled}
            onChange={(e) => void change({ time: e.target.value })}
          />
          <Switch label={T.heading} checked={shown.enabled === true} onChange={(on) => void change({ enabled: on })} />
        </div>
      </div>
      {problem && (
        <p className="card-error" role="alert">
          {problem}
        </p>
      )}
      <h3>{T.listsHeading}</h3>
      <p className="settings-detail">{T.listsDetail}</p>
      <div className="approval-actions">
        {T.lists.map(([list, label, name]) => (
          <button className="kc-btn kc-dark kc-small" key={list} type="button" onClick={() => void clear(list, name)}>
            {label}
          </button>
        ))}
      </div>
      {cleared && (
        <p className="muted" role="status">
          {cleared}
        </p>
      )}
    </section>
  );
}
