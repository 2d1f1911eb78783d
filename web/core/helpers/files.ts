// Helpers of the files browser: grouping by project, the meta line and the file's address.

import { apiBase, withMediaToken } from '../api';
import { epochMs } from './chat';

export const EVERYDAY_CHATS = 'Everyday chats';

export interface ProjectLike {
  id?: unknown;
  name?: string | null;
  is_general?: boolean | null;
}

export interface FileLike {
  project_id?: unknown;
  project_name?: string | null;
  project_is_general?: boolean | null;
  size?: number | null;
  created_at?: unknown;
  conversation_title?: string | null;
  url_base?: string | null;
  storage_key?: string | null;
}

export function projectName(project: ProjectLike): string {
  return project.is_general ? EVERYDAY_CHATS : (project.name ?? '');
}

export interface FileGroup<F> {
  name: string | null;
  files: F[];
}

export function groupFilesByProject<F extends FileLike>(files: readonly F[], grouped: boolean): FileGroup<F>[] {
  if (!grouped) return files.length ? [{ name: null, files: [...files] }] : [];
  const groups = new Map<unknown, FileGroup<F>>();
  for (const f of files) {
    let group = groups.get(f.project_id);
    if (!group) {
      const name = f.project_is_general ? EVERYDAY_CHATS : f.project_name || 'Other';
      group = { name, files: [] };
      groups.set(f.project_id, group);
    }
    group.files.push(f);
  }
  const last = (g: FileGroup<F>) => (g.name === EVERYDAY_CHATS ? 1 : 0);
  return [...groups.values()].sort((a, b) => last(a) - last(b) || (a.name ?? '').localeCompare(b.name ?? ''));
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

const shortDate = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' });

export function fileMetaLine(file: FileLike): string {
  const parts: string[] = [];
  if (typeof file.size === 'number' && Number.isFinite(file.size) && file.size >= 0) parts.push(formatSize(file.size));
  const created = epochMs(file.created_at);
  if (created !== null) parts.push(shortDate.format(created));
  if (file.conversation_title) parts.push(`in “${file.conversation_title}”`);
  return parts.join(' · ');
}

export function fileUrl(file: FileLike, base: string = apiBase): string {
  const key = (file.storage_key ?? '').split('/').map(encodeURIComponent).join('/');
  // Pictures load by plain address, which can't carry the session, so it takes the media token.
  return withMediaToken(`${base}${(file.url_base ?? '').replace(/\/+$/, '')}/${key}`);
}
