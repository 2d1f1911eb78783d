// Splits markdown into top-level blocks that parse the same on their own as inside the whole
// text, so a streaming reply can keep its settled blocks and re-parse only the tail.
//
// A boundary is the start of a line that follows a blank line, outside a fenced code block, and
// that begins at column 0 with something that cannot continue the block before it (not a list
// marker, not indented). Anything whose meaning crosses blocks (link reference definitions,
// footnotes) turns splitting off; raw HTML blocks that may span blank lines stop further splits.

export interface Split {
  /** The text the split was made for. */
  text: string;
  /** Start offsets of the blocks; the first is always 0. */
  starts: number[];
  /** The blocks' texts; settled blocks keep the string they had in the earlier split. */
  blocks: string[];
  /** No block may start at or after this offset (an HTML block that can span blank lines). */
  frozenFrom: number | null;
  /** Splitting is off for this text. */
  whole: boolean;
}

const DEFINITION = /^ {0,3}\[(?:\^|[^\]\n]*\]:)/m;
const FOOTNOTE_REF = /\[\^/;
const HTML_SPANNING = /^ {0,3}<(?:script|pre|style|textarea|!--|\?|![A-Za-z]|!\[CDATA\[)/i;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

type LineStart = 'boundary' | 'continues' | 'undecided';

/** Whether a line after a blank line starts a new top-level block; undecided while too short to tell. */
function classifyStart(text: string, at: number): LineStart {
  const c = text[at];
  if (c === undefined) return 'undecided';
  if (c === ' ' || c === '\t' || c === '\n' || c === '\r') return 'continues';
  if (c === '-' || c === '*' || c === '+') {
    const next = text[at + 1];
    if (next === undefined) return 'undecided';
    return next === ' ' || next === '\t' || next === '\n' ? 'continues' : 'boundary';
  }
  if (c >= '0' && c <= '9') {
    let i = at;
    while (i < text.length && i - at < 10 && text[i] >= '0' && text[i] <= '9') i++;
    if (i === text.length) return 'undecided';
    if (i - at >= 10) return 'boundary';
    const mark = text[i];
    if (mark !== '.' && mark !== ')') return 'boundary';
    const after = text[i + 1];
    if (after === undefined) return 'undecided';
    return after === ' ' || after === '\t' || after === '\n' ? 'continues' : 'boundary';
  }
  return 'boundary';
}

/** Whether the text from `from` contains something that makes block parsing depend on other blocks. */
function crossesBlocks(text: string, from: number): boolean {
  const rest = from === 0 ? text : text.slice(from);
  return DEFINITION.test(rest) || FOOTNOTE_REF.test(rest);
}

/**
 * Splits `text`. Given the split of an earlier text that this one extends, only its last block
 * is scanned again: a block is final once a later block started. When the earlier text's tail
 * changed instead, the last two blocks are scanned again, or everything when more changed.
 */
export function splitBlocks(text: string, previous?: Split | null): Split {
  let starts = [0];
  let scanFrom = 0;
  // No block starts after a frozen point, so one found earlier lies in the part scanned again.
  let frozenFrom: number | null = null;
  if (previous && !previous.whole) {
    const lastStart = previous.starts[previous.starts.length - 1];
    // Whole-string equality is the engine's fastest compare, so the usual case (the text only
    // grew) is tested that way first; otherwise only the settled part has to be the same.
    const prev = previous.text;
    if (text.length >= prev.length && text.slice(0, prev.length) === prev) {
      starts = previous.starts.slice();
      scanFrom = lastStart;
    } else if (previous.starts.length > 1 && text.slice(0, lastStart) === prev.slice(0, lastStart)) {
      // The last block's start hangs on its first characters, which changed: scan it again too.
      starts = previous.starts.slice(0, -1);
      scanFrom = starts[starts.length - 1];
    }
  }
  if (crossesBlocks(text, scanFrom)) return { text, starts: [0], blocks: [text], frozenFrom: null, whole: true };
  const kept = starts.length - 1;

  let fence: string | null = null;
  let prevBlank = false;
  let pos = scanFrom;
  while (pos < text.length) {
    const nl = text.indexOf('\n', pos);
    const end = nl === -1 ? text.length : nl;
    const line = text.slice(pos, end);
    const blank = line.trim() === '';
    if (fence !== null) {
      const close = FENCE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length && line.slice(close[0].length).trim() === '') {
        fence = null;
      }
    } else if (!blank) {
      if (prevBlank && frozenFrom === null && pos > scanFrom && classifyStart(text, pos) === 'boundary') starts.push(pos);
      if (frozenFrom === null && HTML_SPANNING.test(line)) frozenFrom = pos;
      const open = FENCE.exec(line);
      // A backtick fence's info string may not hold a backtick; such a line is no fence.
      if (open && !(open[1][0] === '`' && line.slice(open[0].length).includes('`'))) fence = open[1];
    }
    prevBlank = blank && fence === null;
    if (nl === -1) break;
    pos = nl + 1;
  }
  // Settled blocks keep their earlier string objects, so comparing them later costs nothing.
  const blocks = previous && kept > 0 ? previous.blocks.slice(0, kept) : [];
  for (let i = kept; i < starts.length; i++) blocks.push(text.slice(starts[i], i + 1 < starts.length ? starts[i + 1] : text.length));
  return { text, starts, blocks, frozenFrom, whole: false };
}

/** The blocks of a split, in order; joined they give back the text. */
export function blockTexts(split: Split): string[] {
  return split.blocks;
}
