// A long reply the way a model streams it: 50 paragraphs of mixed inline markdown, cut into
// word-sized tokens.

const WORDS = (
  'korvi reads the files you attach and answers with **short** points, a `code` word now and then, ' +
  'links such as https://example.com/docs and some _emphasis_ where it helps the reader follow along'
).split(' ');

export function paragraph(n: number): string {
  const words: string[] = [];
  for (let i = 0; i < 70; i++) words.push(WORDS[(i * 7 + n * 3) % WORDS.length]);
  return `Paragraph ${n}: ${words.join(' ')}.`;
}

export interface Token {
  text: string;
  /** 1-based paragraph the token belongs to. */
  paragraph: number;
}

export function replyTokens(paragraphs: number): Token[] {
  const tokens: Token[] = [];
  for (let p = 1; p <= paragraphs; p++) {
    const body = (p > 1 ? '\n\n' : '') + paragraph(p);
    for (const piece of body.match(/\s*\S+/g) ?? []) tokens.push({ text: piece, paragraph: p });
  }
  return tokens;
}
