// What a reply's markdown may do: which numbers become citation chips, which links may leave the
// page and how they name their site, which pictures are drawn, and which bold lines are the
// headings of a checked answer.

import { allowedLink } from '../../core/bridge';

/** Hosts are compared and shown without a leading "www.". */
export function bareHost(host: string): string {
  return host.replace(/^www\./i, '');
}

function urlOf(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

const CITE = /\[(\d{1,3})\](?![(:[])/g;

/** A run of text outside code: each "[n]" naming a read source becomes a link the renderer draws as a chip. */
function citeRun(run: string, numbers: ReadonlySet<number>): string {
  return run.replace(CITE, (whole, n: string) => (numbers.has(Number(n)) ? `[${n}](#cite-${Number(n)})` : whole));
}

/** Inline code spans (a backtick run up to the next run of the same length) are left alone. */
function citeLine(line: string, numbers: ReadonlySet<number>): string {
  let out = '';
  let plain = '';
  let i = 0;
  while (i < line.length) {
    if (line[i] !== '`') {
      plain += line[i++];
      continue;
    }
    let j = i;
    while (line[j] === '`') j++;
    const ticks = line.slice(i, j);
    const close = findRun(line, ticks, j);
    if (close < 0) {
      plain += ticks;
      i = j;
      continue;
    }
    out += citeRun(plain, numbers) + line.slice(i, close + ticks.length);
    plain = '';
    i = close + ticks.length;
  }
  return out + citeRun(plain, numbers);
}

function findRun(line: string, ticks: string, from: number): number {
  for (let k = line.indexOf(ticks, from); k >= 0; k = line.indexOf(ticks, k + 1)) {
    const before = line[k - 1] === '`';
    const after = line[k + ticks.length] === '`';
    if (!before && !after) return k;
  }
  return -1;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Bracketed numbers that name a read source become `#cite-n` links, outside code spans and
 * fenced code; a number followed by "(", ":" or "[" keeps its markdown meaning.
 */
export function citeText(text: string, readNumbers: ReadonlySet<number>): string {
  if (readNumbers.size === 0 || !text.includes('[')) return text;
  let fence: string | null = null;
  return text
    .split('\n')
    .map((line) => {
      const m = FENCE.exec(line);
      if (fence !== null) {
        if (m && m[1][0] === fence[0] && m[1].length >= fence.length && line.trim() === m[1]) fence = null;
        return line;
      }
      if (m) {
        fence = m[1];
        return line;
      }
      return citeLine(line, readNumbers);
    })
    .join('\n');
}

export type LinkView =
  | { kind: 'cite'; n: number }
  | { kind: 'text' }
  | { kind: 'link'; href: string; suffix: string; title?: string };

/**
 * How a link of a reply is drawn. Only web and mail links leave the page (through the shell's
 * opener); anything else is shown as its text, so no reply can launch a file or another handler.
 */
export function linkView(href: string | undefined | null, text: string): LinkView {
  const cite = /^#cite-(\d{1,3})$/.exec(href ?? '');
  if (cite) return { kind: 'cite', n: Number(cite[1]) };
  const allowed = href ? allowedLink(href) : null;
  if (allowed === null) return { kind: 'text' };
  const url = urlOf(allowed);
  if (url && (url.protocol === 'http:' || url.protocol === 'https:')) {
    const host = bareHost(url.host);
    if (host && !text.toLowerCase().includes(host.toLowerCase())) return { kind: 'link', href: allowed, suffix: ` (${host})`, title: href ?? allowed };
  }
  return { kind: 'link', href: allowed, suffix: '' };
}

/** A picture is drawn only from the page itself or from data the reply carries; null when drawn. */
export function blockedImageText(src: string | undefined | null, alt: string | undefined | null): string | null {
  const s = src ?? '';
  if (s.startsWith('data:image/') || s.startsWith('blob:') || (s.startsWith('/') && !s.startsWith('//'))) return null;
  const host = urlOf(s.startsWith('//') ? `https:${s}` : s)?.host || 'another site';
  return alt ? `[Picture from ${host} not loaded: ${alt}]` : `[Picture from ${host} not loaded]`;
}

export const RESEARCH_HEADINGS = ['Bottom line', 'What checked out', "What couldn't be verified", 'Details'] as const;

/** The heading a bold-only paragraph stands for, or null. */
export function researchHeading(boldText: string): string | null {
  const t = boldText.trim().replace(/[’]/g, "'");
  return RESEARCH_HEADINGS.find((h) => h === t) ?? null;
}
