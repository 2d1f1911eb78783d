// The My alerts tab: the watchlist bell switch, the user's own alerts with their state, and the
// editor that makes and changes them.

import { useCallback, useEffect, useState } from 'react';
import { useConfirm } from '../../../core/confirm';
import { Switch } from '../../../core/ui';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { AlertEditor } from './AlertEditor';
import { alertLine, newAlert, type AlertMarket, type UserAlert } from './alertKinds';

const T = {
  watch: "Tell me about a new chart read on my watchlist (a bell entry; chart reads aren't signals)",
  note: "Your own alerts: a level, a zone, a pattern, open interest, funding, a volume spike, a spot- or perp-led move. The engine checks them after every 15-minute close; they arrive in the bell while Korvi is open (and are caught up when it opens). Make them here, from a chart (your levels and trendlines), from a chart read, or by asking Korvi.",
  add: ' New alert',
  loading: 'Loading your alerts…',
  none: 'No alerts yet. Pick a level on a chart read, draw one on a chart, or make one here.',
  off: 'Switch off',
  on: 'Switch on',
  del: 'Delete',
  delTitle: 'Delete this alert?',
};

export function MyAlerts({ markets }: { markets: readonly AlertMarket[] }) {
  const confirm = useConfirm();
  const [watch, setWatch] = useState<boolean | null>(null);
  const [alerts, setAlerts] = useState<UserAlert[] | null>(null);
  const [editing, setEditing] = useState<UserAlert | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const fail = (e: unknown) => setError(toTraderError(e).message);

  const load = useCallback(() => {
    TraderApiClient.userAlerts<{ alerts?: UserAlert[] }>().then(
      (r) => {
        setAlerts(r.alerts ?? []);
        setError('');
      },
      (e: unknown) => {
        setAlerts((old) => old ?? []);
        setError(toTraderError(e).message);
      },
    );
  }, []);

  useEffect(() => {
    load();
    TraderApiClient.prefs<{ watch_notify?: boolean }>().then(
      (r) => setWatch(r.watch_notify !== false),
      () => setWatch(null),
    );
  }, [load]);

  const flipWatch = (on: boolean) => {
    const was = watch;
    setWatch(on);
    TraderApiClient.setWatchNotify(on).catch((e: unknown) => {
      setWatch(was);
      fail(e);
    });
  };

  const save = (a: UserAlert) => {
    setBusy(true);
    TraderApiClient.saveUserAlert({ ...a }).then(
      () => {
        setBusy(false);
        setEditing(null);
        load();
      },
      (e: unknown) => {
        setBusy(false);
        fail(e);
      },
    );
  };

  const remove = async (a: UserAlert) => {
    if (a.id === undefined) return;
    const yes = await confirm({ title: T.delTitle, body: a.describe ?? '', confirmLabel: T.del, danger: true });
    if (!yes) return;
    TraderApiClient.deleteUserAlert(a.id).then(load, fail);
  };

  return (
    <div className="trader-alerts">
      {watch !== null && (
        <label className="trader-switch-row">
          <Switch checked={watch} onChange={flipWatch} label={T.watch} /> {T.watch}
        </label>
      )}
      <p className="trader-muted">{T.note}</p>
      {error && (
        <p className="trader-note warn" role="alert">
          {error}
        </p>
      )}
      {!editing && (
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setEditing(newAlert(markets))}>
          {T.add}
        </button>
      )}
      {editing && <AlertEditor key={String(editing.id ?? 'new')} alert={editing} markets={markets} busy={busy} onCancel={() => setEditing(null)} onSave={save} />}
      {alerts === null ? (
        <p className="trader-muted">{T.loading}</p>
      ) : alerts.length === 0 ? (
        !editing && <p className="trader-muted">{T.none}</p>
      ) : (
        <ul className="trader-alert-list">
          {alerts.map((a) => (
            <li key={String(a.id)} className={a.enabled ? 'trader-alert-row' : 'trader-alert-row off'}>
              <button type="button" className="kc-plain trader-alert-main" onClick={() => setEditing(a)}>
                <strong>{a.describe}</strong>
                <span className="trader-muted">{alertLine(a)}</span>
              </button>
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void TraderApiClient.saveUserAlert({ ...a, enabled: !a.enabled }).then(load, fail)}>
                {a.enabled ? T.off : T.on}
              </button>
              <button className="kc-btn kc-dark kc-small" type="button" aria-label={`${T.del} ${a.describe ?? ''}`.trim()} onClick={() => void remove(a)}>
                {T.del}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export default MyAlerts;
