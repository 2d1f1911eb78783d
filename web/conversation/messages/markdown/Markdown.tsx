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

/**
 * A text that grows (a streaming reply). The split of the previous text is kept, so each new
 * text only rescans its last block; blocks whose source is unchanged are memoised and skipped.
 * Between blocks sits the "\n" that a whole-document render puts between top-level elements.
 */
export function StreamingMarkdown({ text, className = 'markdown' }: MarkdownProps) {
  const last = useRef<Split | null>(null);
  const split = last.current?.text === text ? last.current : splitBlocks(text, last.current);
  // Keeping the split is a cache: rendering twice for the same text gives the same split.
  last.current = split;
  const blocks = blockTexts(split);
  const out: ReactNode[] = [];
  blocks.forEach((block, i) => {
    if (i > 0) out.push('\n');
    out.push(<MarkdownBlock key={i} text={block} />);
  });
  return <div className={className}>{out}</div>;
}
