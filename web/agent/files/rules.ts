// Small rules about the files agent work leaves: what the app can show itself, kind labels, sizes,
// icons, and the reference the viewer opens.

import type { FileRecord } from '../tasks/progressPoller';

const WORD = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const SHEET = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
const MIDI_TYPES = new Set(['audio/midi', 'audio/x-midi', 'audio/mid', 'audio/sp-midi', 'audio/x-mid']);
const MIDI_EXTS = new Set(['.mid', '.midi', '.kar']);
const VIEWABLE_EXTS = new Set(
  '.txt .csv .tsv .json .log .py .js .ts .yaml .yml .xml .toml .ini .md .markdown .html .htm .docx .xlsx .pdf'.split(' '),
);

/** A Markdown file, by its type or its name: the viewer draws it as a reply is drawn. */
export function isMarkdownFile(name: unknown, contentType: unknown): boolean {
  const type = typeof contentType === 'string' ? contentType.toLowerCase().split(';')[0].trim() : '';
  return type === 'text/markdown' || type === 'text/x-markdown' || ['.md', '.markdown'].includes(extensionOf(name));
}

/** ".pdf" from "Report.PDF"; empty without a dot. */
export function extensionOf(name: unknown): string {
  const n = typeof name === 'string' ? name : '';
  const dot = n.lastIndexOf('.');
  return dot >= 0 ? n.slice(dot).toLowerCase() : '';
}

export function isViewable(contentType: unknown, name: unknown): boolean {
  const mime = (typeof contentType === 'string' ? contentType : '').toLowerCase();
  const ext = extensionOf(name);
  if (MIDI_EXTS.has(ext) || MIDI_TYPES.has(mime)) return false;
  if (mime === WORD || mime === SHEET || mime === 'application/pdf') return true;
  if (/^(image|video|audio|text)\//.test(mime)) return true;
  return VIEWABLE_EXTS.has(ext);
}

export interface FileActions {
  view: boolean;
  open: boolean;
  reveal: boolean;
  download: boolean;
}

export function fileActions(contentType: unknown, name: unknown, localFilesOn: boolean): FileActions {
  const view = isViewable(contentType, name);
  return { view, open: !view, reveal: localFilesOn, download: true };
}

const KIND_LABELS: Record<string, string> = {
  [WORD]: 'Word document',
  'application/pdf': 'PDF',
  'text/markdown': 'Markdown',
  'text/html': 'Web page',
  'text/plain': 'Text',
  [SHEET]: 'Spreadsheet',
  'text/csv': 'Spreadsheet (CSV)',
  'application/zip': 'Zip archive',
};

export function fileKindLabel(contentType: unknown, name: unknown): string {
  const mime = (typeof contentType === 'string' ? contentType : '').toLowerCase();
  if (KIND_LABELS[mime]) return KIND_LABELS[mime];
  if (mime.startsWith('image/')) return 'Image';
  if (mime.startsWith('video/')) return 'Video';
  const ext = extensionOf(name).slice(1);
  return ext ? ext.toUpperCase() : 'File';
}

/** "512 B", "2 KB", "1.5 MB" (1 KB = 1,024 bytes). */
export function fileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export type FileIconName = 'Image' | 'Film' | 'Music' | 'FileSpreadsheet' | 'Globe' | 'FileText';

export function fileIcon(contentType: unknown, name: unknown): FileIconName {
  const mime = (typeof contentType === 'string' ? contentType : '').toLowerCase();
  const n = (typeof name === 'string' ? name : '').toLowerCase();
  if (mime.startsWith('image/')) return 'Image';
  if (mime.startsWith('video/')) return 'Film';
  if (mime.startsWith('audio/') || n.endsWith('.mid') || n.endsWith('.midi')) return 'Music';
  if (mime.includes('spreadsheet') || n.endsWith('.csv')) return 'FileSpreadsheet';
  if (mime === 'text/html') return 'Globe';
  return 'FileText';
}

export interface ViewerRef {
  kind: 'artifact' | 'upload' | 'project';
  id: string;
  name: string;
}

export const VIEW_FILE_EVENT = 'korvi:view-file';

export function viewerRefOf(file: FileRecord): ViewerRef | null {
  const kind = file.artifact_id ? 'artifact' : 'upload';
  const id = file.artifact_id ?? file.upload_id;
  if (id === undefined || id === null || id === '') return null;
  return { kind, id: String(id), name: typeof file.name === 'string' ? file.name : '' };
}

/** Asks the main screen to show the file in the workspace viewer. */
export function openInViewer(reference: ViewerRef): void {
  window.dispatchEvent(new CustomEvent(VIEW_FILE_EVENT, { detail: reference }));
}
