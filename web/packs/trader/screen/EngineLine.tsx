// The engine's health in the trading screen's header, and the banners a stale or noisy engine adds.

import { relativeTime } from '../../time';

export interface EngineStatus {
  state?: string;
  message?: string | null;
  last_ok?: number | null;
  last_scan?: number | null;
  universe?: number | null;
  notice?: string | null;
  details?: string | null;
  inactive_markets?: string[] | null;
}

const DOTS: Record<string, string> = { ok: 'ok', stale: 'warn', updating: 'warn', offline: 'bad', unauthorized: 'bad', not_configured: 'bad' };

export function engineLine(s: EngineStatus, now = Date.now()): string {
  if (s.state === 'updating') return `Updating… · last updated ${relativeTime(s.last_ok || s.last_scan, now)}`;
  if (s.state === 'ok' || s.state === 'stale') {
    const scan = s.last_scan ? `Last scan ${relativeTime(s.last_scan, now)}` : "Waiting for the engine's first scan";
    return `${scan} · ${s.universe ?? '–'} markets`;
  }
  return s.message || 'Connecting to the engine…';
}

export function EngineLine({ status }: { status: EngineStatus }) {
  return (
    <span className="trader-engine">
      <span className={`trader-engine-dot ${DOTS[status.state ?? ''] ?? 'none'}`} aria-hidden="true" /> {engineLine(status)}
    </span>
  );
}

export function EngineBanners({ status, stale }: { status: EngineStatus; stale: string | null }) {
  return (
    <>
      {status.state === 'stale' && status.message && <p className="trader-note warn">{status.message}</p>}
      {status.notice && <p className="trader-note">{status.notice}</p>}
      {status.details && (
        <details className="trader-note">
          <summary>Details</summary>
          <p>{status.details}</p>
          {!!status.inactive_markets?.length && <p>Inactive markets (no candle in 3 days): {status.inactive_markets.join(', ')}</p>}
        </details>
      )}
      {stale !== null && <p className="trader-note warn">Showing the last saved answer: {stale}</p>}
    </>
  );
}
