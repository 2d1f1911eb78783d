// A tiny highlighter for code shown in replies and cards: one scan, four token kinds.

export type TokenKind = 'comment' | 'string' | 'number' | 'keyword' | 'plain';
export interface Token {
  kind: TokenKind;
  text: string;
}

const KEYWORDS = new Set(
  (
    'def class return if elif else for while in import from as with try except finally raise lambda yield ' +
    'pass break continue and or not is None True False async await function const let var new this export ' +
    'default interface type extends null undefined true false'
  ).split(' '),
);

// Alternatives in order: comment, string (one-line quoted or back-quoted across lines), number, word.
const SCAN =
  /(#[^\n]*|\/\/[^\n]*)|("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\[\s\S])*`)|(\b\d+(?:\.\d+)?\b)|([A-Za-z_][A-Za-z0-9_]*)/g;

export function highlight(code: string): Token[] {
  const tokens: Token[] = [];
  let plain = '';
  let last = 0;
  const pushPlain = () => {
    if (plain) tokens.push({ kind: 'plain', text: plain });
    plain = '';
  };
  for (const m of code.matchAll(SCAN)) {
    plain += code.slice(last, m.index);
    last = m.index + m[0].length;
    const kind: TokenKind | null = m[1]
      ? 'comment'
      : m[2]
        ? 'string'
        : m[3]
          ? 'number'
          : KEYWORDS.has(m[4])
            ? 'keyword'
            : null;
    if (kind === null) {
      plain += m[0];
      continue;
    }
    pushPlain();
    tokens.push({ kind, text: m[0] });
  }
  plain += code.slice(last);
  pushPlain();
  return tokens;
}
