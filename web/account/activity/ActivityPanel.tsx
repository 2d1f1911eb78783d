// The Activity tab: the apps Korvi may always use, then the log of what he did with the user's
// accounts and apps, with filters, CSV export and how long the log is kept.

import { useCallback, useEffect, useState } from 'react';
import type { ActivityFilter } from '../../core/api/personal';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { type ActivityEntry, approvedText, stringList, whenText } from './rules';
import { ACTIVITY_TEXT as T, GRANTS_TEXT as G, RETENTION_DAYS } from './texts';
import './activity.css';

export function AlwaysAllowedApps() {
  const [apps, setApps] = useState<string[] | null>(null);
  const load = useCallback(
    () =>
      api.computerGrants().then(
        (r) => setApps(stringList((r as { apps?: unknown } | null)?.apps)),
        () => setApps([]),
      ),
    [],
  );
  useEffect(() => {
    void load();
  }, [load]);
  if (apps === null) return null;
  const remove = (app: string) => api.removeComputerGrant(app).then(load, load);
  return (
    <section className="always-allowed">
      <h3>{G.heading}</h3>
      <p className="settings-detail">{G.about}</p>
      {apps.length === 0 ? (
        <p className="muted">{G.none}</p>
      ) : (
        <ul>
          {apps.map((app) => (
            <li key={app}>
              <span>{app}</span>{' '}
              <button type="button" className="danger-link" aria-label={`${G.remove} ${app}`} onClick={() => void remove(app)}>
                {G.remove}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface Loaded {
  entries: ActivityEntry[];
  connectors: string[];
}

export function ActivityLog() {
  const [filter, setFilter] = useState<ActivityFilter>({ connector: '', changes_only: false, since: '', until: '' });
  const [days, setDays] = useState(90);
  const [log, setLog] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState(false);
  const [saved, setSaved] = useState('');
  const [exportProblem, setExportProblem] = useState('');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    api.activity(filter).then(
      (r) => {
        if (!live) return;
        const reply = (r ?? {}) as { entries?: unknown; connectors?: unknown; days?: unknown };
        setFailed(false);
        setLog({ entries: Array.isArray(reply.entries) ? (reply.entries as ActivityEntry[]) : [], connectors: stringList(reply.connectors) });
        if (typeof reply.days === 'number') setDays(reply.days);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [filter, attempt]);

  const change = (patch: ActivityFilter) => setFilter((f) => ({ ...f, ...patch }));
  const exportCsv = () => {
    setSaved('');
    setExportProblem('');
    api.activityExport(filter).then(
      (r) => setSaved(T.saved(Number((r as { rows?: unknown } | null)?.rows ?? 0))),
      (err) => setExportProblem(errorText(err, T.exportFailed)),
    );
  };
  const keep = (n: number) => {
    setDays(n);
    api.activityDays(n).then(
      () => setAttempt((a) => a + 1),
      () => setAttempt((a) => a + 1),
    );
  };

  return (
    <section className="activity-panel">
      <p className="settings-detail">{T.about(days)}</p>
      <div className="activity-filters">
        <label>
          {T.connector}{' '}
          <select className="field" name={T.connector} aria-label={T.connector} value={String(filter.connector ?? '')} onChange={(e) => change({ connector: e.target.value })}>
            <option value="">{T.all}</option>
            {(log?.connectors ?? []).map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input className="kc-check" type="checkbox" checked={!!filter.changes_only} onChange={(e) => change({ changes_only: e.target.checked })} /> {T.changesOnly}
        </label>
        <label>
          {T.from} <input className="field" type="date" name={T.from} aria-label={T.from} value={String(filter.since ?? '')} onChange={(e) => change({ since: e.target.value })} />
        </label>
        <label>
          {T.to} <input className="field" type="date" name={T.to} aria-label={T.to} value={String(filter.until ?? '')} onChange={(e) => change({ until: e.target.value })} />
        </label>
        <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void exportCsv()}>
          {T.exportCsv}
        </button>
        <label>
          {T.keepFor}{' '}
          <select className="field" name={T.keepFor} aria-label={T.keepFor} value={days} onChange={(e) => keep(Number(e.target.value))}>
            {RETENTION_DAYS.map((n) => (
              <option key={n} value={n}>
                {T.keep(n)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {saved && (
        <p className="muted" role="status">
          {saved}
        </p>
      )}
      {exportProblem && (
        <p className="settings-error" role="alert">
          {exportProblem}
        </p>
      )}
      {failed ? (
        <p className="settings-error" role="alert">
          {T.loadFailed}{' '}
          <button type="button" className="kc-link" onClick={() => setAttempt((a) => a + 1)}>
            {T.tryAgain}
          </button>
        </p>
      ) : (
        log && <ActivityTable entries={log.entries} />
      )}
    </section>
  );
}

function ActivityTable({ entries }: { entries: ActivityEntry[] }) {
  if (entries.length === 0) return <p className="muted">{T.empty}</p>;
  return (
    <table className="activity-table">
      <thead>
        <tr>
          {T.columns.map((c) => (
            <th key={c}>{c}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {entries.map((e, i) => (
          <tr key={String(e.id ?? i)} className={String(e.kind ?? '')}>
            <td>{whenText(e.at)}</td>
            <td>{String(e.connector ?? '')}</td>
            <td>{String(e.action ?? '')}</td>
            <td>{typeof e.account === 'string' ? e.account : ''}</td>
            <td>{approvedText(e)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ActivityPanel() {
  return (
    <>
      <AlwaysAllowedApps />
      <ActivityLog />
    </>
  );
}
