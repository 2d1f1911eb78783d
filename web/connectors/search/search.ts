// Finding a connector by what the user types: exact and partial names, synonyms, small typos, the
// group and category, then words of the description. Connected services come first.

import { connectorCategory, connectorNameMatch, searchSynonyms } from './names';

export interface SearchItem {
  name: string;
  group?: string;
  description?: string;
  status?: string;
  state?: string;
  on?: boolean;
}

export interface SearchResult<T extends SearchItem = SearchItem> {
  item: T;
  score: number;
  highlight: [number, number] | null;
  via?: string;
  category: string;
}

export function normalizeSearchText(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

/** Optimal-string-alignment distance, giving up (max + 1) as soon as it must exceed max. */
export function editDistance(a: string, b: string, max = 2): number {
  if (Math.abs(a.length - b.length) > max) return max + 1;
  let prev2: number[] = [];
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    let best = i;
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      let v = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost);
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) v = Math.min(v, prev2[j - 2] + 1);
      row.push(v);
      if (v < best) best = v;
    }
    if (best > max) return max + 1;
    prev2 = prev;
    prev = row;
  }
  return prev[b.length];
}

interface Prepared {
  name: string;
  words: string[];
  rest: string[];
  described: string[];
  category: string;
}

const prepared = new WeakMap<object, Prepared>();

function prepare(item: SearchItem): Prepared {
  let p = prepared.get(item);
  if (!p) {
    const category = connectorCategory(item);
    const name = normalizeSearchText(item.name);
    p = {
      name,
      words: name.split(' '),
      rest: normalizeSearchText(`${item.group ?? ''} ${category}`).split(' ').filter(Boolean),
      described: normalizeSearchText(item.description ?? '').split(' ').filter(Boolean),
      category,
    };
    prepared.set(item, p);
  }
  return p;
}

function highlightIn(display: string, q: string): [number, number] | null {
  const at = display.toLowerCase().indexOf(q);
  return at >= 0 ? [at, at + q.length] : null;
}

export function scoreConnector(item: SearchItem, q: string): Omit<SearchResult, 'item' | 'category'> {
  const p = prepare(item);
  const none = { highlight: null };
  if (!q) return { score: 1, ...none };
  if (p.name === q) return { score: 100, highlight: [0, item.name.length] };
  if (p.name.startsWith(q)) return { score: 90, highlight: highlightIn(item.name, q) ?? [0, q.length] };
  if (p.words.some((w) => w.startsWith(q))) return { score: 80, highlight: highlightIn(item.name, q) };
  if (p.name.includes(q)) return { score: 70, highlight: highlightIn(item.name, q) };
  for (const [key, targets] of searchSynonyms) {
    if (key !== q && !(q.length >= 2 && key.startsWith(q))) continue;
    // A target is a connector's name, not a fragment of one: "x" must not find every name holding an x.
    if (targets.some((t) => connectorNameMatch(item.name, t))) return { score: key === q ? 75 : 60, highlight: null, via: key };
  }
  if (q.length >= 4) {
    const d = q.length >= 7 ? 2 : 1;
    const near = (w: string) => editDistance(q, w, d) <= d || (w.length > q.length && editDistance(q, w.slice(0, q.length), d) <= d);
    if (near(p.name) || p.words.some(near)) return { score: 50, ...none };
  }
  if (p.rest.some((w) => w.startsWith(q))) return { score: 35, ...none };
  if (q.length >= 4 && p.described.some((w) => w === q || (q.length >= 5 && w.startsWith(q)))) return { score: 30, ...none };
  return { score: 0, ...none };
}

const isConnected = (i: SearchItem) => i.status === 'connected' || i.on === true;

export function searchConnectors<T extends SearchItem>(items: T[], query: string, category?: string | null): SearchResult<T>[] {
  const q = normalizeSearchText(query);
  const out: SearchResult<T>[] = [];
  for (const item of items) {
    const r = scoreConnector(item, q);
    if (r.score <= 0) continue;
    const cat = prepare(item).category;
    if (category && cat !== category) continue;
    out.push({ item, category: cat, ...r });
  }
  return out.sort(
    (a, b) => Number(isConnected(b.item)) - Number(isConnected(a.item)) || b.score - a.score || a.item.name.localeCompare(b.item.name),
  );
}
