// Line changes between two versions of a file, and the short form that keeps one line of context
// around each change.

export interface DiffLine {
  kind: 'same' | 'add' | 'remove' | 'gap';
  text: string;
}

const LIMIT = 400;

export function diffLines(before: string, after: string): DiffLine[] {
  const a = before.split('\n').slice(0, LIMIT);
  const b = after.split('\n').slice(0, LIMIT);
  // lcs[i][j]: longest common part of a[i..] and b[j..].
  const lcs: number[][] = Array.from({ length: a.length + 1 }, () => new Array<number>(b.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i--)
    for (let j = b.length - 1; j >= 0; j--)
      lcs[i][j] = a[i] === b[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
  const out: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) {
      out.push({ kind: 'same', text: a[i] });
      i++;
      j++;
    } else if (lcs[i + 1][j] >= lcs[i][j + 1]) out.push({ kind: 'remove', text: a[i++] });
    else out.push({ kind: 'add', text: b[j++] });
  }
  while (i < a.length) out.push({ kind: 'remove', text: a[i++] });
  while (j < b.length) out.push({ kind: 'add', text: b[j++] });
  return out;
}

export function collapseDiff(lines: readonly DiffLine[]): DiffLine[] {
  const keep = lines.map((l) => l.kind !== 'same');
  lines.forEach((l, k) => {
    if (l.kind === 'same') return;
    if (k > 0) keep[k - 1] = true;
    if (k + 1 < lines.length) keep[k + 1] = true;
  });
  const out: DiffLine[] = [];
  lines.forEach((l, k) => {
    if (keep[k]) out.push(l);
    else if (out[out.length - 1]?.kind !== 'gap') out.push({ kind: 'gap', text: '…' });
  });
  return out;
}

export const diffPrefix = (kind: DiffLine['kind']): string => (kind === 'add' ? '+ ' : kind === 'remove' ? '- ' : '  ');
