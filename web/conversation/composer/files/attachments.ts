// How attached files show in the composer: names, status, error lines and the processing line.

import { PASTED_TEXT_NAME } from './paste';

export interface Attachment {
  id: string;
  name?: string;
  size_bytes?: number | null;
  content_type?: string | null;
  extraction_status?: string | null;
  status?: string | null;
  progress?: string | null;
  error?: string | null;
  /** Where the stored copy is served from, once the upload has landed. */
  storage_key?: string | null;
}

export type AttachmentStatus = 'ready' | 'processing' | 'error';

export function attachmentStatus(f: Attachment): AttachmentStatus {
  const s = f.extraction_status ?? f.status;
  return s === 'processing' || s === 'error' ? s : 'ready';
}

const PAGE_BYTES = 3000;

/** "Pasted text, {n} pages" for pasted text with a size; the file's name otherwise. */
export function displayName(f: Attachment): string {
  const name = f.name ?? '';
  if (name === PASTED_TEXT_NAME && typeof f.size_bytes === 'number') {
    const pages = Math.max(1, Math.ceil(f.size_bytes / PAGE_BYTES));
    return `Pasted text, ${pages} ${pages === 1 ? 'page' : 'pages'}`;
  }
  return name;
}

export function chipLook(f: Attachment): { className: string; title: string } {
  const status = attachmentStatus(f);
  if (status === 'error') return { className: 'file-error', title: f.error ?? '' };
  if (status === 'processing') return { className: 'file-busy', title: f.progress || 'Getting ready…' };
  return { className: '', title: 'Remove' };
}

export function errorLines(files: readonly Attachment[]): string[] {
  return files.filter((f) => attachmentStatus(f) === 'error').map((f) => f.error || `${f.name ?? ''} couldn't be read.`);
}

/** "{name}: {progress}" for the first file still processing, with " (+{n} more)"; null when none. */
export function processingLine(files: readonly Attachment[]): string | null {
  const busy = files.filter((f) => attachmentStatus(f) === 'processing');
  if (busy.length === 0) return null;
  const more = busy.length > 1 ? ` (+${busy.length - 1} more)` : '';
  return `${busy[0].name ?? ''}: ${busy[0].progress || 'Getting ready…'}${more}`;
}

export const isImageAttachment = (f: Attachment): boolean => (f.content_type ?? '').startsWith('image/');

// Folder picking: the files of a chosen folder, without hidden folders, tool caches and empty files.

export const FOLDER_LIMIT = 40;
const SKIPPED_DIRS = new Set(['node_modules', '__pycache__']);

function relativePath(f: File): string {
  return (f as File & { webkitRelativePath?: string }).webkitRelativePath || f.name;
}

function skipped(f: File): boolean {
  if (f.size === 0) return true;
  // The first part of the path is the folder the user picked; only folders inside it count.
  const dirs = relativePath(f).split('/').slice(1, -1);
  return dirs.some((d) => d.startsWith('.') || SKIPPED_DIRS.has(d));
}

/** The files to attach from a folder and the note for what was left out (null when nothing). */
export function pickFolderFiles(files: readonly File[]): { kept: File[]; note: string | null } {
  const visible = files.filter((f) => !skipped(f));
  const hidden = files.length - visible.length;
  const kept = visible.slice(0, FOLDER_LIMIT);
  const parts: string[] = [];
  if (hidden > 0) parts.push(`${hidden} hidden or empty ${hidden === 1 ? 'file' : 'files'} skipped`);
  if (visible.length > FOLDER_LIMIT) parts.push(`only the first ${FOLDER_LIMIT} of ${visible.length} files were added`);
  return { kept, note: parts.length ? `Folder added: ${parts.join('; ')}.` : null };
}
