// Pure rules of the skills library: sorting, pack and category order, the one-line summary of a
// skill's "when to use it", the last-used line and the bulk switch's targets and result line.

export interface Skill {
  id: string;
  name: string;
  title?: string | null;
  description?: string | null;
  summary?: string | null;
  instructions?: string | null;
  version?: number | null;
  last_used_at?: string | number | null;
  files?: unknown[] | null;
  enabled?: boolean | null;
  switchable?: boolean | null;
  official?: boolean | null;
  status?: string | null;
  category?: string | null;
  pack?: string | null;
  pack_title?: string | null;
  pack_line?: string | null;
  license?: string | null;
}

export const isOn = (s: Skill) => s.enabled !== false;
export const shownTitle = (s: Skill) => s.title || s.name;
const byTitle = (a: Skill, b: Skill) => shownTitle(a).localeCompare(shownTitle(b));

export function sortSkills(all: Skill[]) {
  const active = all.filter((s) => s.status !== 'candidate');
  return {
    official: active.filter((s) => s.official),
    mine: active.filter((s) => !s.official),
    suggested: all.filter((s) => s.status === 'candidate'),
  };
}

export const PACK_ORDER = ['business', 'legal', 'superpowers', 'anthropic-coding', 'anthropic-creative', 'marketing', 'social'];
const FIXED_PACKS: Record<string, { title: string; line: string }> = {
  'anthropic-coding': {
    title: 'Coding skills',
    line: 'Coding skills: build web pages, test them, write tools. Apache 2.0, with credit in the notices.',
  },
  'anthropic-creative': {
    title: 'Design and writing skills',
    line: 'Design and writing skills: generative art, canvas design, internal communications. Apache 2.0, with credit in the notices.',
  },
};
export const CATEGORY_ORDER = ['Work and documents', 'Marketing and SEO', 'Research', 'Business numbers', 'Creative', 'Home', 'Music production'];
const CATEGORY_NAMES: Record<string, string> = { 'Anthropic: coding': 'Coding', 'Anthropic: design': 'Design', 'Anthropic: writing': 'Writing' };

export interface PackGroup {
  id: string;
  title: string;
  line: string;
  license: string | null;
  skills: Skill[];
}

/** Packs in display order; a pack the order does not know comes before the known ones. */
export function packGroups(official: Skill[]): PackGroup[] {
  const byPack = new Map<string, Skill[]>();
  for (const s of official) if (s.pack) byPack.set(s.pack, [...(byPack.get(s.pack) ?? []), s]);
  const rank = (id: string) => PACK_ORDER.indexOf(id);
  return [...byPack.entries()]
    .sort(([a], [b]) => rank(a) - rank(b))
    .map(([id, skills]) => {
      const first = skills[0];
      const fixed = FIXED_PACKS[id];
      return {
        id,
        title: fixed?.title ?? first.pack_title ?? id,
        line: fixed?.line ?? first.pack_line ?? '',
        license: skills.find((s) => s.license)?.license ?? null,
        skills: [...skills].sort(byTitle),
      };
    });
}

export function packLine(group: PackGroup): string {
  const licence = group.license && group.license !== 'Korvi Control' ? `Licence: ${group.license}; the licence text and credit ship with the app. ` : '';
  return (
    `${group.line.replace(/\.$/, '')}. ${licence}` +
    'Turn on the ones you want; in each chat you choose which to use from the + menu. They load only when a request fits one, so everyday answers stay quick.'
  );
}

/** The pack's expand control: a lone skill is named in the singular. */
export function showSkillsLabel(count: number): string {
  return count === 1 ? 'Show the skill' : `Show the ${count} skills`;
}

/** Official skills outside packs, grouped by category in display order, then the rest by name, "Other" for none. */
export function categoryGroups(official: Skill[]): { name: string; skills: Skill[] }[] {
  const groups = new Map<string, Skill[]>();
  for (const s of official) {
    if (s.pack) continue;
    const name = s.category ? (CATEGORY_NAMES[s.category] ?? s.category) : 'Other';
    groups.set(name, [...(groups.get(name) ?? []), s]);
  }
  const rank = (n: string) => {
    const i = CATEGORY_ORDER.indexOf(n);
    return i < 0 ? CATEGORY_ORDER.length : i;
  };
  return [...groups.entries()]
    .sort(([a], [b]) => rank(a) - rank(b) || a.localeCompare(b))
    .map(([name, skills]) => ({ name, skills: [...skills].sort(byTitle) }));
}

/** The first sentence of "when to use it", cut only after character 30 and kept to 140 characters. */
export function summaryOf(description: string | null | undefined): string {
  let text = (description ?? '').trim();
  const breaks = /(?<=[a-z0-9)])(?:\. |; )| (?:--|—) /g;
  for (let m = breaks.exec(text); m; m = breaks.exec(text)) {
    if (m.index > 30) {
      text = text.slice(0, m.index);
      break;
    }
  }
  if (text.length > 140) return `${text.slice(0, 137).trimEnd()}…`;
  return text.replace(/\.$/, '');
}

export const skillLine = (s: Skill) => s.summary || summaryOf(s.description);

export function lastUsed(at: string | number | null | undefined, now = Date.now()): string {
  if (at === null || at === undefined || at === '') return 'never used';
  const when = typeof at === 'number' ? (at < 1e12 ? at * 1000 : at) : Date.parse(at);
  if (Number.isNaN(when)) return 'never used';
  const minutes = Math.max(0, now - when) / 60000;
  if (minutes < 1) return 'used just now';
  if (minutes < 60) return `used ${Math.round(minutes)} min ago`;
  if (minutes < 1440) return `used ${Math.round(minutes / 60)} h ago`;
  return `used ${Math.round(minutes / 1440)} d ago`;
}

export interface BulkRow {
  name: string;
  enabled: boolean;
  switchable?: boolean | null;
}

/** The rows the bulk switch changes: switchable ones not already in the wanted state. */
export const bulkTargets = (rows: BulkRow[], on: boolean) => rows.filter((r) => r.switchable !== false && r.enabled !== on);

export function bulkResult(on: boolean, targets: number, ok: number, failed: number): string {
  const verb = on ? 'Switched on' : 'Switched off';
  if (targets === 0) return on ? 'Every skill is already on.' : 'Every skill is already off.';
  if (failed > 0)
    return `${verb} ${ok}; ${failed} couldn't be changed. Please try again. That didn't save for every skill. Please try again in a moment.`;
  return `${verb} ${ok} ${ok === 1 ? 'skill' : 'skills'}.`;
}
