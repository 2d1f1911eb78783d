import { describe, expect, it } from 'vitest';
import { createSentenceChunker, PARAGRAPH_MARK } from './chunker';
import { cleanSpeechText } from './cleaner';

/** Streams `text` in deltas of `size` characters, then flushes; returns every piece. */
function speak(text: string, size = 3, finish: 'flush' | 'none' = 'flush'): string[] {
  const chunker = createSentenceChunker();
  const out: string[] = [];
  for (let i = 0; i < text.length; i += size) out.push(...chunker.push(text.slice(i, i + size)));
  if (finish === 'flush') out.push(...chunker.flush());
  return out;
}

describe('sentence chunker', () => {
  it.each([
    ['an abbreviation is not a sentence end', 'Dr. Smith arrived. Then he left.', ['Dr. Smith arrived.', 'Then he left.']],
    ['abbreviations ignore case and may follow a bracket', 'See (fig. 3) here. Done now.', ['See (fig. 3) here.', 'Done now.']],
    ['a list number is not a sentence end', '1. Buy milk\n2. Buy bread\n', ['Buy milk', 'Buy bread']],
    ['a comma with few words before it does not cut', 'Sure, I can do that for you. Here it is.', ['Sure, I can do that for you.', 'Here it is.']],
    ['a comma after four words cuts the first piece', 'Well I think that, in the end, it works.', ['Well I think that,', 'in the end, it works.']],
    ['the second piece needs three words before its end', 'Hello. Yes. I can help. Then more.', ['Hello.', 'Yes. I can help.', 'Then more.']],
    ['closing quotes stay with their sentence', 'He said "stop." Then went on.', ['He said "stop."', 'Then went on.']],
    ['a reply that is only code speaks nothing', '```js\nconst a = 1;\n```\n', []],
    ['an unclosed fence at the end is dropped', 'Here is the code:\n```js\nconst a = 1;\nconst b', ['Here is the code:']],
    ['code between sentences is skipped', 'Run this now.\n```\nls -l\n```\nThat lists files.', ['Run this now.', 'That lists files.']],
  ])('%s', (_name, text, pieces) => {
    expect(speak(text)).toEqual(pieces);
    expect(speak(text, 1)).toEqual(pieces);
  });

  it('holds a short third piece until more text or a flush', () => {
    const chunker = createSentenceChunker();
    expect(chunker.push('One two three. Four five six. ')).toEqual(['One two three.', 'Four five six.']);
    expect(chunker.push('Short one. ')).toEqual([]);
    expect(chunker.push('And this sentence makes the piece long enough. ')).toEqual([
      'Short one. And this sentence makes the piece long enough.',
    ]);
    expect(chunker.push('Tiny. ')).toEqual([]);
    expect(chunker.flush()).toEqual(['Tiny.']);
  });

  it('does not hold back short lines', () => {
    expect(speak('Here are options:\n\n- First option is good.\n- Second one.\n\nWhich do you want?', 4)).toEqual([
      'Here are options:',
      `${PARAGRAPH_MARK}First option is good.`,
      'Second one.',
      `${PARAGRAPH_MARK}Which do you want?`,
    ]);
  });

  it('cuts a later piece at the last sentence end within 550 characters', () => {
    const sentence = 'This sentence is exactly fifty-one characters long. '; // 51 with its blank
    const chunker = createSentenceChunker();
    chunker.push('First. Second piece here. ');
    const pieces = chunker.push(sentence.repeat(12).trimEnd());
    expect(pieces).toEqual([sentence.repeat(10).trim(), sentence.trim()]);
    expect(chunker.flush()).toEqual([sentence.trim()]);
  });

  it('marks a piece after a blank line as a new paragraph, never the first', () => {
    expect(speak('\n\nIntro line here.\n\nNext paragraph now. Same paragraph.')).toEqual([
      'Intro line here.',
      `${PARAGRAPH_MARK}Next paragraph now.`,
      'Same paragraph.',
    ]);
  });

  it.each([
    ['a finished sentence', 'All done.', ['All done.']],
    ['a question at the very end', 'Is it done?', ['Is it done?']],
    ['a closing quote at the end', 'He said "go."', ['He said "go."']],
    ['no sentence end', 'All done', []],
    ['an abbreviation at the end', 'Ask Dr.', []],
    ['an open fence in the tail', '```\nx.', []],
  ])('settles %s', (_name, tail, pieces) => {
    const chunker = createSentenceChunker();
    chunker.push(tail);
    expect(chunker.settle()).toEqual(pieces);
  });
});

describe('speech text cleaner', () => {
  it.each([
    ['## Heading\nText', 'Heading Text'],
    ['> quoted **bold** and *it* and ~~gone~~', 'quoted bold and it and gone'],
    ['- one\n* two\n+ three\n• four', 'one two three four'],
    ['2) second\n10. tenth', 'second tenth'],
    ['See [the docs](https://x.test/a) and ![pic](https://x.test/p.png)', 'See the docs and'],
    ['Use `npm test` now', 'Use npm test now'],
    ['| a | b |\n|---|---|\nAfter table', 'After table'],
    ['Before\n---\nAfter', 'Before After'],
    ['_quiet_ and __loud__ but snake_case stays', 'quiet and loud but snake_case stays'],
    ['a < b > c # d', 'a b c d'],
    ['```\ncode only', ''],
  ])('%j reads as %j', (markdown, speech) => {
    expect(cleanSpeechText(markdown)).toBe(speech);
  });
});
