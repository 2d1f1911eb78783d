// Every failure of a trading call as one error with a kind, so a screen can tell an offline engine
// from a missing read from an ordinary failure.

export const UNREACHABLE = "Korvi couldn't reach Advanced Charting & Trading.";

export class TraderError extends Error {
  readonly kind: string;
  readonly lastOk: number | string | null;

  constructor(kind: string, message: string, lastOk: number | string | null = null) {
    super(message);
    this.name = 'TraderError';
    this.kind = kind;
    this.lastOk = lastOk;
  }
}

const STATUS_FORM = /^(\d{3}): ([\s\S]*)$/;

export function toTraderError(err: unknown): TraderError {
  if (err instanceof TraderError) return err;
  const message = err instanceof Error ? err.message : String(err ?? '');
  const m = STATUS_FORM.exec(message);
  if (!m) return new TraderError('offline', message || UNREACHABLE);
  const [, status, rest] = m;
  try {
    const detail: unknown = JSON.parse(rest);
    if (detail !== null && typeof detail === 'object' && !Array.isArray(detail)) {
      const d = detail as { kind?: unknown; message?: unknown; last_ok?: unknown };
      if (typeof d.message === 'string' && d.message) {
        const lastOk = typeof d.last_ok === 'number' || typeof d.last_ok === 'string' ? d.last_ok : null;
        return new TraderError(typeof d.kind === 'string' && d.kind ? d.kind : 'error', d.message, lastOk);
      }
    }
  } catch {
    // A plain-text detail: the status decides the kind.
  }
  return new TraderError(status === '404' ? 'not_found' : 'error', rest);
}
