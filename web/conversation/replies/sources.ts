// The sources a research reply cites: normalised from the reply's `sources`, grouped by kind for
// the list under the reply, with the unread ones kept apart.

import { bareHost } from './rules';

export type SourceKind = 'scientific' | 'official' | 'commercial' | 'the person\'s own' | 'background' | '';

export interface Source {
  n: number | null;
  title: string;
  site: string;
  url: string;
  kind: SourceKind;
  /** The kind's label, empty for a source without a kind. */
  kindLabel: string;
  read: boolean;
  why: string;
}

/** The address a source opens: web pages only, anything else is shown as plain text. */
export function sourceLink(url: string): string | null {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
  } catch {
    return null;
  }
}

const KINDS: readonly SourceKind[] = ['scientific', 'official', 'commercial', "the person's own", 'background'];
const KIND_LABELS: Record<SourceKind, string> = {
  scientific: 'Scientific',
  official: 'Official',
  commercial: 'Commercial',
  "the person's own": "The person's own",
  background: 'Background',
  '': 'Sources',
};

function hostOf(url: string): string {
  try {
    return bareHost(new URL(url).host);
  } catch {
    return '';
  }
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export function normaliseSources(raw: unknown): Source[] {
  if (!Array.isArray(raw)) return [];
  const out: Source[] = [];
  for (const item of raw) {
    if (!item || typeof item !== 'object') continue;
    const r = item as Record<string, unknown>;
    const url = text(r.url);
    if (!url) continue;
    const host = hostOf(url);
    const kind = (KINDS as readonly string[]).includes(text(r.kind)) ? (r.kind as SourceKind) : '';
    const marked = 'read' in r || 'kind' in r || 'n' in r;
    out.push({
      n: typeof r.n === 'number' && Number.isFinite(r.n) ? r.n : null,
      title: text(r.title) || host || url,
      site: text(r.site) || host,
      url,
      kind,
      kindLabel: kind ? KIND_LABELS[kind] : '',
      read: marked ? r.read === true : true,
      why: text(r.why),
    });
  }
  return out;
}

/** Numbers of the read sources, the ones a "[n]" in the text may point at. */
export function readNumbers(sources: readonly Source[]): Set<number> {
  return new Set(sources.filter((s) => s.read && s.n !== null).map((s) => s.n as number));
}

export interface SourceGroup {
  label: string;
  sources: Source[];
}

const byNumber = (a: Source, b: Source) => (a.n ?? Infinity) - (b.n ?? Infinity);

export function sourceGroups(sources: readonly Source[]): { groups: SourceGroup[]; unread: Source[]; header: string; any: boolean } {
  const read = sources.filter((s) => s.read);
  const groups: SourceGroup[] = [];
  for (const kind of [...KINDS, ''] as SourceKind[]) {
    const members = read.filter((s) => s.kind === kind).sort(byNumber);
    if (members.length) groups.push({ label: KIND_LABELS[kind], sources: members });
  }
  return { groups, unread: sources.filter((s) => !s.read), header: `Sources · ${read.length}`, any: read.length > 0 };
}
