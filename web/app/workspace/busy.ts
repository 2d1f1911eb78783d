// What the workspace panel calls busy: the chat's running task it can show live, else a large or
// media file of the chat still being opened.

export type BusyKind = 'code' | 'document' | 'image' | 'agent' | 'scan' | 'coding' | 'file';

export interface BusyItem {
  kind: BusyKind;
  label: string;
  /** The task's id, or the file's id for kind "file". */
  id: string;
}

const TASK_KINDS: Record<string, BusyKind> = {
  code_execution: 'code',
  document: 'document',
  image: 'image',
  agent_run: 'agent',
  analyst_scan: 'scan',
  coding_session: 'coding',
};
const RUNNING = new Set(['queued', 'planning', 'delegated', 'sandboxing', 'executing']);
const HEAVY_EXTENSIONS = new Set(
  'mp4 mov m4v avi mkv webm mp3 m4a wav aac flac ogg opus pdf pages numbers key'.split(' '),
);
const HEAVY_BYTES = 8 * 1024 * 1024;

export interface BusyTask {
  id: string;
  conversation_id?: unknown;
  parent_task_id?: unknown;
  task_kind?: unknown;
  kind?: unknown;
  status?: unknown;
  title?: unknown;
}

export interface BusyFile {
  id: string;
  name?: string;
  size_bytes?: number | null;
  extraction_status?: string | null;
  status?: string | null;
}

const extension = (name: string | undefined) => {
  const dot = (name ?? '').lastIndexOf('.');
  return dot < 0 ? '' : (name ?? '').slice(dot + 1).toLowerCase();
};

export function busyItem(tasks: readonly BusyTask[], files: readonly BusyFile[], openId: string | null): BusyItem | null {
  if (openId === null) return null;
  for (const t of tasks) {
    const kind = TASK_KINDS[String(t.task_kind ?? t.kind)];
    if (t.conversation_id === openId && !t.parent_task_id && kind && RUNNING.has(String(t.status)))
      return { kind, label: typeof t.title === 'string' ? t.title : '', id: t.id };
  }
  for (const f of files) {
    if ((f.extraction_status ?? f.status) !== 'processing') continue;
    if (HEAVY_EXTENSIONS.has(extension(f.name)) || (f.size_bytes ?? 0) > HEAVY_BYTES) return { kind: 'file', label: f.name ?? '', id: f.id };
  }
  return null;
}

/** The first running computer-control task of the open chat, which the panel shows live. */
export function controlTask<T extends BusyTask>(tasks: readonly T[], openId: string | null): T | null {
  return (
    tasks.find(
      (t) =>
        openId !== null &&
        t.conversation_id === openId &&
        String(t.task_kind ?? t.kind) === 'computer_control' &&
        (RUNNING.has(String(t.status)) || t.status === 'awaiting_approval'),
    ) ?? null
  );
}

