// "All connectors": every known service by group, with counts and a panel per row.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { CONNECTORS_CHANGED_EVENT, openWebLink } from '../kit/notices';
import { CATALOG_TEXT } from './texts';
import { type Overview, type OverviewItem, connectionStatusWords, overviewItems, wordFor } from './types';
import './catalog.css';

type Action = { kind: 'text'; label: string; reason: string } | { kind: 'pill'; label: string } | { kind: 'button'; label: string };

export function overviewAction(item: OverviewItem): Action {
  switch (item.state) {
    case 'coming_soon':
      return { kind: 'text', label: 'Coming soon', reason: item.reason || 'Needs a paid API plan' };
    case 'not_available':
      return { kind: 'text', label: 'Not available', reason: item.setup || "Korvi can't connect to this one." };
    case 'connected':
      return { kind: 'pill', label: 'Connected' };
    default:
      return { kind: 'button', label: 'Connect' };
  }
}

export function countsLine(counts: Overview['counts'] = {}): string {
  const parts = [`${counts.connected ?? 0} connected`];
  if (counts.connect) parts.push(`${counts.connect} ready to connect`);
  if (counts.coming_soon) parts.push(`${counts.coming_soon} coming soon`);
  if (counts.waiting_approval) parts.push(`${counts.waiting_approval} waiting for approval`);
  if (counts.error) parts.push(`${counts.error} with an error`);
  return parts.join(' · ');
}

export function ConnectorOverview({
  onKeyConnect,
  onItems,
  flashCard,
}: {
  onKeyConnect: (name: string) => boolean;
  onItems: (items: OverviewItem[]) => void;
  flashCard: (name: string) => boolean;
}) {
  const [data, setData] = useState<Overview | null>(null);
  const [failed, setFailed] = useState(false);
  const [open, setOpen] = useState<string | null>(null);
  const [hint, setHint] = useState<string | null>(null);
  const load = useCallback(() => {
    api.connectorsOverview().then(
      (r: unknown) => {
        const o = (r ?? {}) as Overview;
        setData(o);
        setFailed(false);
        onItems(overviewItems(o));
      },
      () => setFailed(true),
    );
  }, [onItems]);
  useEffect(() => {
    load();
    window.addEventListener(CONNECTORS_CHANGED_EVENT, load);
    return () => window.removeEventListener(CONNECTORS_CHANGED_EVENT, load);
  }, [load]);

  if (failed && !data) {
    return (
      <section className="connector-card overview" role="alert">
        <strong>All connectors</strong>
        <p>
          {CATALOG_TEXT.engine}
          <button type="button" className="link-button" onClick={load}>
            Try again
          </button>
        </p>
      </section>
    );
  }
  if (!data) return null;
  const toggle = (name: string) => {
    setHint(null);
    setOpen((o) => (o === name ? null : name));
  };
  const openForm = (item: OverviewItem) => {
    if (onKeyConnect(item.name)) return;
    if (!flashCard(item.name)) setHint(item.name);
  };
  return (
    <section className="connector-card overview" data-testid="connector-overview">
      <div className="connector-head">
        <strong>All connectors</strong>
        <small>{countsLine(data.counts)}</small>
      </div>
      {(data.groups ?? []).map((g) => (
        <div key={g.name} className="overview-group">
          <h4>{g.name}</h4>
          {(g.items ?? []).map((item) => {
            const action = overviewAction(item);
            const [word, tone] = wordFor(connectionStatusWords, item.status);
            const isOpen = open === item.name;
            const small = item.status === 'connected' ? item.identity : item.status && item.status !== 'needs_setup' ? item.setup : item.detail;
            return (
              <div key={item.name} className={`overview-row state-${item.state ?? 'connect'}${isOpen ? ' is-open' : ''}`}>
                <span className={`dot tone-${action.kind === 'text' ? 'muted' : tone}`} aria-hidden="true" />
                {action.kind === 'text' ? (
                  <span>
                    {item.name}
                    <small>{action.reason}</small>
                  </span>
                ) : (
                  <button type="button" className="link-button" aria-expanded={isOpen} onClick={() => toggle(item.name)}>
                    {item.name}
                    {small && <small>{small}</small>}
                  </button>
                )}
                {action.kind === 'text' && <span className="muted">{action.label}</span>}
                {action.kind === 'pill' && (
                  <button type="button" className="kc-plain status-pill tone-ok" onClick={() => toggle(item.name)}>
                    Connected
                  </button>
                )}
                {action.kind === 'button' && (
                  <button type="button" className="primary-button" aria-label={`Connect ${item.name}`} title={word} onClick={() => toggle(item.name)}>
                    Connect
                  </button>
                )}
                {isOpen && (
                  <div className="overview-panel">
                    {item.state !== 'connected' && item.setup && <p>{item.setup}</p>}
                    {item.state !== 'connected' && item.dev_app && (
                      <p>{`Needs a free developer app of your own first. Its steps and the ID / secret boxes are on ${item.name}'s card.`}</p>
                    )}
                    {item.limit && <p>{item.limit}</p>}
                    {item.status !== 'connected' && item.link && (
                      <button type="button" className="link-button" onClick={() => openWebLink(item.link)}>
                        {`${item.link.replace(/^https:\/\//, '')} ↗`}
                      </button>
                    )}
                    {item.status !== 'connected' && item.cost && <p>{`Cost: ${item.cost}`}</p>}
                    {item.note && <p>{item.note}</p>}
                    <button type="button" className="primary-button" onClick={() => openForm(item)}>
                      {item.state === 'connected' ? 'Manage' : item.dev_app ? 'Open the steps' : 'Open its form'}
                    </button>
                    {hint === item.name && <p role="status">{`Its form is further down this page, under “${item.group ?? g.name}”.`}</p>}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      ))}
    </section>
  );
}
