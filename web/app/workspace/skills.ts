// The Skills section's rules: a pack's skills are one row, packs in a fixed business order, the
// other skills switched on first by title.

export interface ProjectSkill {
  id: string;
  name?: string;
  title?: string;
  summary?: string;
  description?: string;
  needs?: string;
  ticked?: boolean;
  pack?: string | null;
  pack_title?: string | null;
}

export interface PackRow {
  pack: string;
  title: string;
  on: number;
  total: number;
}

const PACK_ORDER = ['business', 'legal', 'superpowers', 'anthropic-coding', 'anthropic-creative', 'marketing', 'social'];

const label = (s: ProjectSkill) => s.title || s.name || '';

export function skillRows(skills: readonly ProjectSkill[]): { packs: PackRow[]; on: ProjectSkill[]; off: ProjectSkill[] } {
  const packs = new Map<string, PackRow>();
  const loose: ProjectSkill[] = [];
  for (const s of skills) {
    if (!s.pack) {
      loose.push(s);
      continue;
    }
    const row = packs.get(s.pack) ?? { pack: s.pack, title: s.pack_title || s.pack, on: 0, total: 0 };
    row.total++;
    if (s.ticked) row.on++;
    packs.set(s.pack, row);
  }
  // Packs outside the known order come first, then the known ones in order.
  const rank = (p: string) => PACK_ORDER.indexOf(p);
  const ordered = [...packs.values()].sort((a, b) => rank(a.pack) - rank(b.pack));
  const byTitle = (a: ProjectSkill, b: ProjectSkill) => label(a).localeCompare(label(b));
  return {
    packs: ordered,
    on: loose.filter((s) => s.ticked).sort(byTitle),
    off: loose.filter((s) => !s.ticked).sort(byTitle),
  };
}

/** A pack's switch turns the whole pack on when none is on, else off. */
export const packSwitchTo = (row: PackRow) => row.on === 0;

export const skillLabel = label;
