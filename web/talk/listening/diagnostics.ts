// Voice diagnostics and usage events describe what happened, never what was said: any text a
// detail would carry is replaced by its number of words before it leaves the page.

const TEXT_FIELDS = new Set(['text', 'transcript', 'words', 'heard', 'reply', 'partial', 'final', 'seed', 'draft']);

const countWords = (s: string) => s.trim().split(/\s+/).filter(Boolean).length;

/** A copy of `detail` with every text field turned into a word count (nested records included). */
export function countsNotWords<T extends Record<string, unknown>>(detail: T): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(detail)) {
    if (TEXT_FIELDS.has(key) && typeof value === 'string') out[key] = countWords(value);
    else if (value && typeof value === 'object' && !Array.isArray(value)) out[key] = countsNotWords(value as Record<string, unknown>);
    else out[key] = value;
  }
  return out;
}
