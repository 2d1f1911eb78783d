// Rules of the files browser: which kind a file is for the backend's calls and how it is labelled.

import type { FileLike } from '../../../core/helpers';

export type FileOrigin = 'uploaded' | 'korvi';

export interface BrowserFile extends FileLike {
  id: string;
  name?: string;
  origin?: string | null;
  source?: string | null;
  content_type?: string | null;
}

export const madeByKorvi = (f: BrowserFile): boolean => f.origin === 'korvi';

/** "artifact" for Korvi's files, "project" for files added to a project, else "upload". */
export function fileKind(f: BrowserFile): 'artifact' | 'project' | 'upload' {
  if (madeByKorvi(f)) return 'artifact';
  return f.source === 'project' || f.origin === 'project' ? 'project' : 'upload';
}

export function thumbKind(f: BrowserFile): 'image' | 'archive' | 'document' {
  if ((f.content_type ?? '').startsWith('image/')) return 'image';
  if (f.content_type === 'application/zip' || /\.zip$/i.test(f.name ?? '')) return 'archive';
  return 'document';
}

export function emptyLine(origin: FileOrigin | null): string {
  return origin === 'korvi' ? 'Nothing made by Korvi here yet.' : 'No files here yet.';
}

export const ALL_FILES_TEXT = 'Everything Korvi made and everything you uploaded, grouped by project.';
export const PROJECT_FILES_TEXT =
  "Everything in this project: files you added and everything Korvi made here. Korvi only uses a project's files in that project's chats.";
