// Pure rules of the memory screens: file sizes, the import's left-out sentence and a file's state.

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export interface Skipped {
  sensitive?: number;
  secret?: number;
  instruction_like?: number;
  too_short_or_long?: number;
  duplicates?: number;
}

const SKIP_PARTS: [keyof Skipped, string][] = [
  ['sensitive', 'sensitive'],
  ['secret', 'that looked like a password or key'],
  ['instruction_like', 'that read like instructions to an AI'],
  ['too_short_or_long', 'too short or long'],
  ['duplicates', 'repeats'],
];

/** "3 lines were left out: 2 sensitive, 1 repeats." or null when nothing was left out. */
export function leftOutLine(skipped: Skipped | null | undefined): string | null {
  const parts = SKIP_PARTS.map(([key, words]) => [Number(skipped?.[key] ?? 0), words] as const).filter(([n]) => n > 0);
  const total = parts.reduce((sum, [n]) => sum + n, 0);
  if (total === 0) return null;
  return `${total} ${total === 1 ? 'line was' : 'lines were'} left out: ${parts.map(([n, w]) => `${n} ${w}`).join(', ')}.`;
}

export interface ProjectFile {
  id: string;
  name: string;
  content_type?: string | null;
  size_bytes?: number | null;
  caption?: string | null;
  has_text?: boolean | null;
  is_my_writing?: boolean | null;
  extraction_status?: string | null;
  status?: string | null;
  progress?: string | null;
  error?: string | null;
}

export type FileState = 'processing' | 'error' | 'ready';

export function fileState(f: ProjectFile): FileState {
  const s = f.extraction_status ?? f.status;
  return s === 'processing' ? 'processing' : s === 'error' ? 'error' : 'ready';
}

export function fileLine(f: ProjectFile): string {
  let line = sizeText(Number(f.size_bytes ?? 0));
  if (f.caption) line += ` · ${f.caption}`;
  const state = fileState(f);
  if (state === 'processing') line += ` · ${f.progress || 'Getting ready…'}`;
  else if (state === 'error') line += ` · ${f.error || "couldn't be read"}`;
  else if (!f.has_text && !(f.content_type ?? '').startsWith('image/')) line += ' · no readable text';
  return line;
}
