// What the user has sent and where each request stands.

import { useEffect, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { kindLabel, previewText, requestDate, stateLabel } from './rules';
import { FEEDBACK_TEXT as T } from './texts';

interface Request {
  id: string;
  type?: string;
  status?: string;
  created_at?: number;
  message?: string;
}

export function MyRequests({ refreshKey = 0 }: { refreshKey?: number }) {
  const [items, setItems] = useState<Request[] | null>(null);
  const [error, setError] = useState('');
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let live = true;
    api.myFeedback<{ items?: Request[] }>().then(
      (r) => {
        if (!live) return;
        setItems(Array.isArray(r?.items) ? r.items : []);
        setError('');
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [refreshKey]);

  return (
    <div className="my-requests">
      <button type="button" className="link-button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {T.myRequests}
        {items && ` (${items.length})`}
      </button>
      {open &&
        (error ? (
          <p className="web-error" role="alert">
            {error}
          </p>
        ) : items && items.length === 0 ? (
          <p className="settings-detail">{T.nothingYet}</p>
        ) : (
          <ul>
            {(items ?? []).map((r) => (
              <li key={r.id}>
                <strong>{kindLabel(r.type)}</strong> <span className={r.status === 'done' ? 'readiness ok' : 'readiness'}>{stateLabel(r.status)}</span>{' '}
                <small>{requestDate(r.created_at)}</small>
                <p className="settings-detail">{previewText(r.message)}</p>
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
