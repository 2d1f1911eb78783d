// The sidebar's one line about chat sync, read from the backend's sync status.

export interface SyncNote {
  line: string;
  retry: boolean;
  tone: 'info' | 'warn';
}

export function syncSidebarNote(status: unknown): SyncNote | null {
  const s = status && typeof status === 'object' ? (status as { state?: unknown; line?: unknown; progress?: unknown; reason?: unknown }) : null;
  const line = typeof s?.line === 'string' ? s.line : '';
  if (!s || !line) return null;
  if (s.state === 'syncing') return s.progress !== undefined && s.progress !== null ? { line, retry: false, tone: 'info' } : null;
  if (s.state === 'paused') return s.reason === 'not_ready' ? null : { line, retry: false, tone: 'info' };
  if (s.state === 'error') return { line, retry: true, tone: 'warn' };
  return null;
}
