// The hand-picked services the backend describes, in its groups. The groups the REST section
// shows with its own services are left to it.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { plainError, withNotice } from '../kit/notices';
import { OutlookCard, type ServiceAccount } from '../outlook/OutlookCard';
import { type Curated, CuratedRow } from './CuratedRow';

const POLL_MS = 2000;
export const REST_CURATED_GROUPS = ['Work', 'Payments', 'Health'];
const ELSEWHERE = [...REST_CURATED_GROUPS, 'Business tools'];

export const asCuratedRows = (r: unknown): Curated[] => (Array.isArray(r) ? (r as Curated[]).filter((x) => x && typeof x.id === 'string') : []);

/** Asks, then removes a curated service's sign-in or key and tells the page. */
export function useCuratedDisconnect(reload: () => void) {
  const confirm = useConfirm();
  return async (row: Curated) => {
    const yes = await confirm({
      title: `Disconnect ${row.name}?`,
      body: 'Korvi removes its sign-in or key from this computer.',
      confirmLabel: 'Disconnect',
      danger: true,
    });
    if (!yes) return;
    await withNotice(api.curatedDisconnect(row.id), `Disconnected ${row.name}.`, "Couldn't disconnect.");
    reload();
  };
}

export function CuratedSection() {
  const [rows, setRows] = useState<Curated[] | null>(null);
  const [outlook, setOutlook] = useState<ServiceAccount[]>([]);
  const [error, setError] = useState('');
  const load = useCallback(() => {
    api.curated().then(
      (r) => setRows(asCuratedRows(r)),
      (err) => setError(plainError(err)),
    );
    api.serviceAccounts().then(
      (r) => setOutlook(Array.isArray(r) ? (r as ServiceAccount[]).filter((a) => a?.service === 'outlook') : []),
      () => {},
    );
  }, []);
  useEffect(load, [load]);
  const waiting = (rows ?? []).some((r) => r.status === 'connecting' || r.status === 'signing_in');
  useEffect(() => {
    if (!waiting) return;
    const t = setInterval(load, POLL_MS);
    return () => clearInterval(t);
  }, [waiting, load]);
  const disconnect = useCuratedDisconnect(load);

  if (!rows) return null;
  const groups = [...new Set(rows.map((r) => r.group ?? ''))].filter((g) => !ELSEWHERE.includes(g));
  return (
    <div className="curated-services">
      {error && (
        <p className="connector-detail bad" role="alert">
          {error}
        </p>
      )}
      <section className="connector-family">
        <h3>Email</h3>
        <div className="connector-grid">
          <OutlookCard
            accounts={outlook}
            onChanged={() => {
              setError('');
              load();
            }}
            onError={(err) => setError(plainError(err))}
          />
        </div>
      </section>
      {groups.map((g) => (
        <section key={g} className="connector-family">
          <h3>{g}</h3>
          <div className="connector-grid">
            {rows
              .filter((r) => (r.group ?? '') === g)
              .map((r) => (
                <CuratedRow
                  key={r.id}
                  row={r}
                  onChanged={() => {
                    setError('');
                    load();
                  }}
                  onError={(err) => setError(plainError(err))}
                  onDisconnect={() => void disconnect(r)}
                />
              ))}
          </div>
        </section>
      ))}
    </div>
  );
}
