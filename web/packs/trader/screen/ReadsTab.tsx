// The Chart reads tab: the engine's chart reads, each with its evidence and the actions the user
// can take on it (its chart, an alert at one of its levels, a TradingView alert, asking Korvi,
// dismissing it).

import { useCallback, useEffect, useState } from 'react';
import { TraderApiClient } from '../client/TraderApiClient';
import { toTraderError } from '../client/errors';
import { LevelAlertModal, TradingViewAlertModal } from '../alerts/AlertModals';
import type { AlertRead } from '../alerts/levels';
import { EvidenceBadge } from '../cards/EvidenceBadge';

export interface FeedRead extends AlertRead {
  headline?: string;
  evidence_status?: string;
  evidence_line?: string;
  timeframe?: string;
  age?: string;
}

interface Props {
  openChart: (read: FeedRead) => void;
  askKorvi: (text: string) => void;
  refreshPacks: () => void;
}

let lastFeed: FeedRead[] | null = null;

export function ReadsTab({ openChart, askKorvi, refreshPacks }: Props) {
  const [reads, setReads] = useState<FeedRead[] | null>(lastFeed);
  const [error, setError] = useState('');
  const [dialog, setDialog] = useState<{ kind: 'level' | 'tv'; read: FeedRead } | null>(null);
  const load = useCallback(() => {
    TraderApiClient.setups<{ reads?: FeedRead[]; setups?: FeedRead[] }>({ status: 'active' }).then(
      (r) => {
        lastFeed = r.reads ?? r.setups ?? [];
        setReads(lastFeed);
        setError('');
      },
      (e: unknown) => setError(toTraderError(e).message),
    );
  }, []);
  useEffect(() => {
    load();
    const timer = setInterval(() => document.visibilityState === 'visible' && load(), 60_000);
    return () => clearInterval(timer);
  }, [load]);
  const dismiss = (r: FeedRead) =>
    TraderApiClient.dismiss(r.id, true).then(
      () => {
        load();
        refreshPacks();
      },
      () => {},
    );
  return (
    <div className="trader-reads">
      <p className="trader-muted">
        Chart reads describe what the charts show -- structure, levels, both scenarios, the derivatives picture -- and what the history says about that kind of chart. They aren&apos;t signals.
      </p>
      {error && <p className="trader-note warn">{error}</p>}
      {reads === null ? (
        !error && <p className="trader-muted">Loading…</p>
      ) : reads.length === 0 ? (
        <p>Nothing stands out on the charts right now.</p>
      ) : (
        <div className="trader-read-grid">
          {reads.map((r) => (
            <article key={r.id} id={`setup-${r.id}`} className="setup-card read-card">
              <header>
                <strong>{r.headline}</strong> <EvidenceBadge status={r.evidence_status} />
              </header>
              {r.evidence_line && <p className="trader-muted">{r.evidence_line}</p>}
              {r.age && <p className="trader-muted">Read {r.age}</p>}
              <div className="trader-card-actions">
                <button type="button" onClick={() => openChart(r)}>
                  {' Open chart'}
                </button>
                <button type="button" title="Pick a level; Korvi's engine watches it for you" onClick={() => setDialog({ kind: 'level', read: r })}>
                  {' Alert me at a level'}
                </button>
                <button type="button" title="Create an alert on your TradingView account (asks first)" onClick={() => setDialog({ kind: 'tv', read: r })}>
                  {' TradingView alert'}
                </button>
                <button
                  type="button"
                  onClick={() => askKorvi(`Walk me through the ${r.headline} chart read (read_id ${r.id}): the structure, the levels either way and what the evidence says.`)}
                >
                  {' Ask Korvi'}
                </button>
                <button type="button" title="Hide this read" onClick={() => void dismiss(r)}>
                  {' Dismiss'}
                </button>
              </div>
            </article>
          ))}
        </div>
      )}
      {dialog?.kind === 'level' && <LevelAlertModal read={dialog.read} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'tv' && <TradingViewAlertModal read={dialog.read} onClose={() => setDialog(null)} />}
    </div>
  );
}
