// One progress poller for the whole page: every progress card subscribes with its task ids, and
// one request every 2 s covers them all while any of them is pending.

import { api } from '../../core/apiTable';
import { isGone } from '../activity/activityPoll';

export type ProgressState = 'waiting' | 'working' | 'done' | 'failed' | 'cancelled';

export interface FileRecord {
  artifact_id?: string;
  upload_id?: string;
  name?: string;
  content_type?: string;
  kind_label?: string;
  size_bytes?: number;
  note?: string;
  [field: string]: unknown;
}

export interface ProgressRow {
  id: string;
  title?: string;
  kind?: string;
  state: ProgressState | string;
  created_at?: string;
  elapsed_s?: number;
  error?: string;
  note?: string;
  file?: FileRecord | null;
  can_cancel?: boolean;
  can_retry?: boolean;
}

export const PROGRESS_MS = 2000;

export const isActiveRow = (row: Pick<ProgressRow, 'state'> | undefined): boolean => row?.state === 'waiting' || row?.state === 'working';

export interface TaskProgressPoller {
  rows(): ReadonlyMap<string, ProgressRow>;
  requests(): number;
  inFlight(): boolean;
  subscribe(ids: readonly string[], notify: () => void): () => void;
  poke(): void;
}

export function createProgressPoller(fetchRows: (ids: string[]) => Promise<unknown>): TaskProgressPoller {
  const rows = new Map<string, ProgressRow>();
  const fetched = new Set<string>();
  const subscribers = new Set<{ ids: readonly string[]; notify: () => void }>();
  let requests = 0;
  let busy = false;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const watched = () => new Set([...subscribers].flatMap((s) => s.ids));
  const clear = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const arm = () => {
    clear();
    if (!subscribers.size) return;
    const ids = [...watched()];
    if (ids.some((id) => !fetched.has(id) || isActiveRow(rows.get(id)))) timer = setTimeout(fetchNow, PROGRESS_MS);
  };

  function fetchNow(): void {
    const ids = [...watched()];
    if (!ids.length) return;
    // A poke during a fetch is kept: the task it announces may be missing from the reply in flight.
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    clear();
    requests += 1;
    fetchRows(ids)
      .then(
        (reply) => {
          const list = (reply as { tasks?: unknown } | null)?.tasks;
          const returned = new Set<string>();
          for (const row of Array.isArray(list) ? (list as ProgressRow[]) : [])
            if (row && typeof row.id === 'string') {
              rows.set(row.id, row);
              returned.add(row.id);
            }
          // A task left out of the reply no longer exists: its last row must not keep the poll going.
          for (const id of ids) {
            fetched.add(id);
            if (!returned.has(id)) rows.delete(id);
          }
          for (const s of subscribers) s.notify();
        },
        (err: unknown) => {
          // Tasks that are gone stay gone: counting them as fetched lets the poll end.
          if (isGone(err)) for (const id of ids) fetched.add(id);
        },
      )
      .finally(() => {
        busy = false;
        if (again) {
          again = false;
          fetchNow();
        } else arm();
      });
  }

  return {
    rows: () => rows,
    requests: () => requests,
    inFlight: () => busy,
    subscribe(ids, notify) {
      const entry = { ids: [...ids], notify };
      subscribers.add(entry);
      fetchNow();
      return () => {
        subscribers.delete(entry);
        if (!subscribers.size) clear();
      };
    },
    poke: fetchNow,
  };
}

/** The page's one poller. */
export const taskProgressPoller: TaskProgressPoller = createProgressPoller((ids) => api.taskProgress(ids));
