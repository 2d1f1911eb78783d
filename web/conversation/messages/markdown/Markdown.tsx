// Markdown of replies and texts. `Markdown` renders a text at once; `StreamingMarkdown` renders a
// growing text block by block, so settled blocks are neither parsed nor drawn again while the
// tail streams. Both give the same markup for the same text.

import { memo, useRef, type MouseEvent, type ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openLink } from '../../../core/bridge';
import { blockTexts, splitBlocks, type Split } from './blocks';

const REMARK_PLUGINS = [remarkGfm];

function onLinkClick(e: MouseEvent<HTMLAnchorElement>): void {
  // Links leave the page through the shell (or a new tab), never by navigating the app away.
  e.preventDefault();
  const href = e.currentTarget.getAttribute('href');
  if (href) void openLink(href);
}

const COMPONENTS: Components = {
  a: ({ node: _node, children, ...rest }) => (
    <a {...rest} rel="noreferrer" onClick={onLinkClick}>
      {children}
    </a>
  ),
};

/** One markdown document as react-markdown draws it; kept as the single place options live. */
function MarkdownDocument({ text }: { text: string }) {
  return (
    <ReactMarkdown remarkPlugins={REMARK_PLUGINS} components={COMPONENTS}>
      {text}
    </ReactMarkdown>
  );
}

const MarkdownBlock = memo(MarkdownDocument);

export interface MarkdownProps {
  text: string;
  className?: string;
}

/** A whole text at once (stored messages, notes, summaries). */
export function Markdown({ text, className = 'markdown' }: MarkdownProps) {
  return (
    <div className={className}>
      <MarkdownDocument text={text} />
    </div>
  );
}

/** Blocks are drawn in memoised groups so a redraw touches one group, not every block. */
const GROUP = 16;

/** Blocks `from`..`from + blocks.length - 1`, each after the "\n" a whole-document render puts between them. */
function blockNodes(blocks: readonly string[], from: number): ReactNode[] {
  const out: ReactNode[] = [];
  blocks.forEach((block, i) => {
    if (from + i > 0) out.push('\n');
    out.push(<MarkdownBlock key={from + i} text={block} />);
  });
  return out;
}

const BlockGroup = memo(function BlockGroup({ blocks, from }: { blocks: readonly string[]; from: number }) {
  return <>{blockNodes(blocks, from)}</>;
});

/** Keeps a group's array when its blocks are the same strings, so the memoised group is skipped. */
function stableGroup(cache: (readonly string[])[], g: number, blocks: readonly string[]): readonly string[] {
  const held = cache[g];
  if (held && held.length === blocks.length && held.every((b, i) => b === blocks[i])) return held;
  cache[g] = blocks;
  return blocks;
}

/**
 * A text that grows (a streaming reply). The split of the previous text is kept, so each new
 * text only rescans its last block; settled blocks keep their strings and are drawn in memoised
 * groups, so they are neither parsed nor drawn again.
 */
export function StreamingMarkdown({ text, className = 'markdown' }: MarkdownProps) {
  const last = useRef<Split | null>(null);
  const groups = useRef<(readonly string[])[]>([]);
  const split = last.current?.text === text ? last.current : splitBlocks(text, last.current);
  last.current = split;
  const blocks = blockTexts(split);
  // Block i always sits in group i / GROUP, so a block never moves (and is never drawn anew)
  // when later blocks arrive; only the group holding the tail is drawn again.
  const out: ReactNode[] = [];
  for (let from = 0; from < blocks.length; from += GROUP) {
    const group = stableGroup(groups.current, from / GROUP, blocks.slice(from, from + GROUP));
    out.push(<BlockGroup key={from} blocks={group} from={from} />);
  }
  return <div className={className}>{out}</div>;
}
