// Streams a reply into React roots one token at a time and measures each committed render.

import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { Markdown, StreamingMarkdown } from '../../web/conversation/messages/markdown/Markdown';
import { replyTokens, type Token } from './reply';

export const PARAGRAPHS = 50;
export const SAMPLED = [1, 10, 50];
type Kind = 'streaming' | 'whole';

function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
}

function view(kind: Kind, text: string) {
  return kind === 'streaming' ? <StreamingMarkdown text={text} /> : <Markdown text={text} />;
}

function mount(): { root: Root; done: () => void } {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  return {
    root,
    done: () => {
      root.unmount();
      host.remove();
    },
  };
}

/** The whole reply, token by token, in one root; answers the number of deltas drawn. */
export function streamWhole(kind: Kind): number {
  const { root, done } = mount();
  let text = '';
  const tokens = replyTokens(PARAGRAPHS);
  for (const token of tokens) {
    text += token.text;
    flushSync(() => root.render(view(kind, text)));
  }
  done();
  return tokens.length;
}

interface Lane {
  paragraph: number;
  root: Root;
  done: () => void;
  prefix: string;
  tokens: Token[];
  means: number[];
}

/**
 * Median milliseconds per delta while the tail is in each sampled paragraph. Each sampled
 * paragraph has its own root holding the paragraphs before it; rounds stream that paragraph
 * again and again, taking turns between the paragraphs so that machine load hits all of them
 * alike. Each round's mean per delta is one sample.
 */
export function measure(kind: Kind, rounds: number): Map<number, number> {
  const all = replyTokens(PARAGRAPHS);
  const lanes: Lane[] = SAMPLED.map((paragraph) => {
    const prefix = all.filter((t) => t.paragraph < paragraph).map((t) => t.text).join('');
    return { paragraph, ...mount(), prefix, tokens: all.filter((t) => t.paragraph === paragraph), means: [] };
  });
  for (let r = 0; r < rounds; r++) {
    for (const lane of lanes) {
      // Back to the state just before this paragraph started (not timed); its blocks settle here.
      flushSync(() => lane.root.render(view(kind, '')));
      flushSync(() => lane.root.render(view(kind, lane.prefix)));
      let text = lane.prefix;
      let total = 0;
      for (const token of lane.tokens) {
        text += token.text;
        const t0 = performance.now();
        flushSync(() => lane.root.render(view(kind, text)));
        total += performance.now() - t0;
      }
      lane.means.push(total / lane.tokens.length);
    }
  }
  for (const lane of lanes) lane.done();
  return new Map(lanes.map((lane) => [lane.paragraph, median(lane.means)]));
}
