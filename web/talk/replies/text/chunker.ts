// Cuts a streamed markdown reply into speakable pieces: a short first piece so the voice starts
// early, then whole sentences. Code is never spoken, even when its fence never closes.

import { cleanSpeechText } from './cleaner';

export const PARAGRAPH_MARK = '\u2029';

const FENCE = '```';
const LATER_PIECE_SPAN = 550;
const SHORT_PIECE = 40;

const ABBREVIATIONS = [
  'Mr', 'Mrs', 'Ms', 'Dr', 'Prof', 'Sr', 'Jr', 'St', 'Mt', 'vs', 'Inc', 'Corp', 'Ltd', 'Co', 'Gov', 'Sen', 'Rep',
  'Gen', 'Col', 'Capt', 'Lt', 'Sgt', 'Rev', 'Hon', 'Dept', 'Univ', 'Approx', 'Ave', 'Blvd', 'Rd', 'No', 'Fig', 'Vol',
  'Jan', 'Feb', 'Mar', 'Apr', 'Jun', 'Jul', 'Aug', 'Sep', 'Sept', 'Oct', 'Nov', 'Dec', 'e.g', 'i.e', 'a.m', 'p.m',
  'U.S', 'U.K', 'E.U',
];
const ABBREVIATION_END = new RegExp(`(?:^|[\\s(])(?:${ABBREVIATIONS.map((a) => a.replace(/\./g, '\\.')).join('|')})\\.$`, 'i');
const LIST_NUMBER = /^\s*\d{1,3}[.)]$/;
// A stop mark with any closing quotes or brackets, then white space; or a bare line break.
const SENTENCE_END = /[.!?\u2026]["'\u201c\u201d\u2018\u2019)\]]*(?=\s)|\n/g;
const CLAUSE_BREAK = /[,;:\u2014\u2013](?=\s)/g;
const TAIL_SENTENCE_END = /(?:[.!?\u2026]["'\u201c\u201d\u2018\u2019)\]]*|\n)\s*$/;

export interface SentenceChunker {
  /** Adds streamed text; returns the pieces that are ready. */
  push(delta: string): string[];
  /** Speaks a finished-looking tail when the stream pauses; returns nothing otherwise. */
  settle(): string[];
  /** The stream's part ended: everything left is handed out. */
  endPart(): string[];
  flush(): string[];
}

/** True when the text up to and including a period ends with a known abbreviation. */
export function endsWithAbbreviation(textThroughPeriod: string): boolean {
  const tail = textThroughPeriod.trimEnd().slice(-14);
  return ABBREVIATION_END.test(tail);
}

const wordCount = (text: string): number => text.split(/\s+/).filter(Boolean).length;

export function createSentenceChunker(options: { paragraphs?: boolean } = {}): SentenceChunker {
  const paragraphs = options.paragraphs !== false;
  let raw = '';
  let cursor = 0;
  let handedOut = 0;
  // Where the last spoken piece's words ended: a blank line after it marks the next piece as a new paragraph.
  let lastSpokenEnd = 0;

  /** Cut offsets (relative to `from`) of the sentence ends in `segment`. */
  function sentenceEnds(segment: string, from: number): number[] {
    const cuts: number[] = [];
    for (const m of segment.matchAll(SENTENCE_END)) {
      const at = m.index;
      const cut = at + m[0].length;
      if (m[0] !== '\n' && m[0][0] === '.') {
        const through = raw.slice(0, from + at + 1);
        if (endsWithAbbreviation(through)) continue;
        const lineStart = through.lastIndexOf('\n') + 1;
        if (LIST_NUMBER.test(through.slice(lineStart))) continue;
      }
      cuts.push(cut);
    }
    return cuts;
  }

  function clauseBreaks(segment: string): number[] {
    return [...segment.matchAll(CLAUSE_BREAK)].map((m) => m.index + 1);
  }

  function findCut(segment: string, from: number): number | null {
    const ends = sentenceEnds(segment, from);
    const before = (cut: number) => segment.slice(0, cut);
    // The mark itself is not "text before it".
    const textBefore = (cut: number) => segment.slice(0, cut).replace(/[.!?\u2026"'\u201c\u201d\u2018\u2019)\]\s]+$/, '');
    if (handedOut < 2) {
      const [minEndWords, minClauseWords] = handedOut === 0 ? [0, 4] : [3, 6];
      const end = ends.find((c) => (minEndWords === 0 ? textBefore(c).trim() !== '' : wordCount(before(c)) >= minEndWords));
      const clause = clauseBreaks(segment).find((c) => wordCount(before(c)) >= minClauseWords);
      const found = [end, clause].filter((c): c is number => c !== undefined);
      return found.length ? Math.min(...found) : null;
    }
    const within = ends.filter((c) => c <= LATER_PIECE_SPAN);
    const cut = within.length ? within[within.length - 1] : ends[0];
    if (cut === undefined) return null;
    // A piece ending at (or holding) a line break stands alone: list items and lines are not held back.
    const piece = before(cut).trimStart();
    return piece.trim().length < SHORT_PIECE && !piece.includes('\n') ? null : cut;
  }

  function emit(out: string[], from: number, to: number): void {
    const piece = raw.slice(from, to);
    cursor = to;
    const text = cleanSpeechText(piece);
    if (!text) return;
    const wordsStart = from + (piece.length - piece.trimStart().length);
    const gap = raw.slice(lastSpokenEnd, wordsStart);
    const newParagraph = paragraphs && handedOut > 0 && /\n[ \t]*\n/.test(gap);
    out.push(newParagraph ? PARAGRAPH_MARK + text : text);
    handedOut += 1;
    lastSpokenEnd = from + piece.trimEnd().length;
  }

  function drain(forced: boolean): string[] {
    const out: string[] = [];
    for (;;) {
      const rest = raw.slice(cursor);
      if (!rest) break;
      if (rest.startsWith(FENCE)) {
        const close = rest.indexOf(FENCE, FENCE.length);
        if (close < 0) {
          if (forced) cursor = raw.length;
          break;
        }
        const lineEnd = rest.indexOf('\n', close + FENCE.length);
        cursor += lineEnd < 0 ? rest.length : lineEnd + 1;
        continue;
      }
      const fence = rest.indexOf(FENCE);
      const segment = fence < 0 ? rest : rest.slice(0, fence);
      const cut = findCut(segment, cursor);
      if (cut !== null) emit(out, cursor, cursor + cut);
      else if (fence >= 0) emit(out, cursor, cursor + fence);
      else if (forced) emit(out, cursor, raw.length);
      else break;
    }
    return out;
  }

  return {
    push(delta) {
      raw += delta;
      return drain(false);
    },
    settle() {
      const tail = raw.slice(cursor);
      if (!TAIL_SENTENCE_END.test(tail) || tail.includes(FENCE)) return [];
      const trimmed = tail.trimEnd();
      if (trimmed.endsWith('.') && endsWithAbbreviation(raw.slice(0, cursor) + trimmed)) return [];
      return drain(true);
    },
    endPart: () => drain(true),
    flush: () => drain(true),
  };
}
