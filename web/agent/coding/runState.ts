// A coding run's state, folded from its task events in id order: the files as written, the
// terminal, notes, the preview and how the run ended. Pure, so the live view and tests share it.

import type { TaskEvent } from '../activity/types';

export interface CodingFile {
  path: string;
  content: string;
  updatedAt: string;
  edits: number;
  /** The text this edit replaced, when known. */
  before: string | null;
  created: boolean;
}

export interface TerminalLine {
  kind: 'command' | 'output' | 'exit';
  text: string;
  ok?: boolean;
}

export interface RunEnd {
  stop_reason: string;
  project_id: string;
  zip_artifact_id: string;
  private: boolean;
  preview_url: string;
  preview_until: string;
}

export interface CodingRunState {
  files: Record<string, CodingFile>;
  lastFile: string | null;
  terminal: TerminalLine[];
  notes: string[];
  warnings: string[];
  preview: { url: string; port: number | null; ready: boolean } | null;
  previewVersion: number;
  done: boolean;
  end: RunEnd | null;
  lastEventId: number;
  raw: TaskEvent[];
}

export const TERMINAL_KEEP = 400;
export const RAW_KEEP = 300;

export const EMPTY_RUN: CodingRunState = {
  files: {},
  lastFile: null,
  terminal: [],
  notes: [],
  warnings: [],
  preview: null,
  previewVersion: 0,
  done: false,
  end: null,
  lastEventId: 0,
  raw: [],
};

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The end record of a run that stopped without saying how it ended. */
export function fallbackEnd(eventType: string): RunEnd {
  return {
    stop_reason: eventType === 'task.failed' ? 'error' : 'stopped',
    project_id: '',
    zip_artifact_id: '',
    private: false,
    preview_url: '',
    preview_until: '',
  };
}

export function endOf(record: Record<string, unknown>): RunEnd {
  return {
    stop_reason: str(record.stop_reason),
    project_id: str(record.project_id),
    zip_artifact_id: str(record.zip_artifact_id),
    private: record.private === true,
    preview_url: str(record.preview_url),
    preview_until: str(record.preview_until),
  };
}

/** Applies a batch of events; events at or below the last id seen are skipped. */
export function applyEvents(state: CodingRunState, events: readonly TaskEvent[]): CodingRunState {
  const fresh = events.filter((e) => typeof e.id === 'number').sort((a, b) => a.id - b.id);
  if (!fresh.some((e) => e.id > state.lastEventId)) return state;
  const s: CodingRunState = {
    ...state,
    files: { ...state.files },
    terminal: [...state.terminal],
    notes: [...state.notes],
    warnings: [...state.warnings],
    raw: [...state.raw],
  };
  let sawPreview = false;
  for (const e of fresh) {
    if (e.id <= s.lastEventId) continue;
    s.lastEventId = e.id;
    s.raw.push(e);
    const p = e.payload ?? {};
    switch (e.event_type) {
      case 'coding.file_edit': {
        const path = str(p.path);
        if (!path) break;
        const prev = s.files[path];
        s.files[path] = {
          path,
          content: str(p.content),
          updatedAt: str(e.created_at),
          edits: (prev?.edits ?? 0) + 1,
          before: prev ? prev.content : typeof p.before === 'string' ? p.before : null,
          created: prev ? prev.created : p.created === true,
        };
        s.lastFile = path;
        break;
      }
      case 'coding.command':
        s.terminal.push({ kind: 'command', text: str(p.command) || str(e.message) });
        break;
      case 'coding.output':
        if (p.done === true) {
          const code = typeof p.exit_code === 'number' ? p.exit_code : Number(p.exit_code);
          s.terminal.push({ kind: 'exit', text: `exit ${p.exit_code ?? ''}`.trim(), ok: code === 0 });
        } else if (str(p.text)) s.terminal.push({ kind: 'output', text: str(p.text) });
        break;
      case 'coding.note': {
        const note = str(e.message) || str(p.text);
        if (note && s.notes[s.notes.length - 1] !== note) s.notes.push(note);
        break;
      }
      case 'coding.warning': {
        const warning = str(e.message) || str(p.text);
        if (warning) s.warnings.push(warning);
        break;
      }
      case 'coding.preview':
        s.preview = { url: str(p.url), port: typeof p.port === 'number' ? p.port : null, ready: p.ready !== false };
        s.previewVersion += 1;
        sawPreview = true;
        break;
      case 'coding.done':
        s.done = true;
        s.end = endOf(p);
        break;
      case 'task.failed':
      case 'task.cancelled':
        s.done = true;
        if (!s.end) s.end = fallbackEnd(e.event_type);
        break;
      default:
        break;
    }
  }
  if (sawPreview) s.previewVersion += 1;
  if (s.terminal.length > TERMINAL_KEEP) s.terminal = s.terminal.slice(-TERMINAL_KEEP);
  if (s.raw.length > RAW_KEEP) s.raw = s.raw.slice(-RAW_KEEP);
  return s;
}
