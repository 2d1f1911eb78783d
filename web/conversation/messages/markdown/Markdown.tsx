// Markdown of replies and texts. `Markdown` renders a text at once; `StreamingMarkdown` renders a
// growing text block by block, so settled blocks are neither parsed nor drawn again while the
// tail streams. Both give the same markup for the same text.

import { memo, useRef, type ReactElement, type ReactNode } from 'react';
import ReactMarkdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { CiteCallback, REPLY_COMPONENTS, keepUrl } from '../../replies/elements';
import { citeText, readNumbers, normaliseSources } from '../../replies';
import { blockTexts, splitBlocks, type Split } from './blocks';
import { keptDrawing } from './kept';

const REMARK_PLUGINS = [remarkGfm];

/** One markdown document as react-markdown draws it; kept as the single place options live. */
function draw(text: string): ReactElement {
  return ReactMarkdown({ remarkPlugins: REMARK_PLUGINS, components: REPLY_COMPONENTS, urlTransform: keepUrl, children: text });
}

/** A settled text is parsed once (see `keptDrawing`); a block still streaming (`tail`) is not kept. */
function MarkdownDocument({ text, tail = false }: { text: string; tail?: boolean }) {
  return tail ? draw(text) : keptDrawing(text, draw);
}

const MarkdownBlock = memo(MarkdownDocument);

export interface MarkdownProps {
  text: string;
  className?: string;
  /** The reply's `sources`: a "[n]" naming a read one becomes a citation chip. */
  sources?: unknown;
  /** Called with the number of a pressed citation chip. */
  onCite?: (n: number) => void;
}

/** The text with its citations marked, and the chips' callback around the rendered markup. */
function cited(text: string, sources: unknown): string {
  return sources === undefined ? text : citeText(text, readNumbers(normaliseSources(sources)));
}

function withCite(onCite: MarkdownProps['onCite'], node: ReactNode): ReactNode {
  return onCite ? <CiteCallback.Provider value={onCite}>{node}</CiteCallback.Provider> : node;
}

/** A whole text at once (stored messages, notes, summaries). */
export function Markdown({ text, className = 'markdown', sources, onCite }: MarkdownProps) {
  return withCite(
    onCite,
    <div className={className}>
      <MarkdownDocument text={cited(text, sources)} />
    </div>,
  );
}

/** Blocks are drawn in memoised groups so a redraw touches one group, not every block. */
const GROUP = 16;

/** Blocks `from`..`from + blocks.length - 1`, each after the "\n" a whole-document render puts between them. */
function blockNodes(blocks: readonly string[], from: number, tail: number): ReactNode[] {
  const out: ReactNode[] = [];
  blocks.forEach((block, i) => {
    if (from + i > 0) out.push('\n');
    out.push(<MarkdownBlock key={from + i} text={block} tail={from + i === tail} />);
  });
  return out;
}

const BlockGroup = memo(function BlockGroup({ blocks, from, tail }: { blocks: readonly string[]; from: number; tail: number }) {
  return <>{blockNodes(blocks, from, tail)}</>;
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
export function StreamingMarkdown({ text: raw, className = 'markdown', sources, onCite }: MarkdownProps) {
  const text = cited(raw, sources);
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
    // Only the group holding the tail is told where the tail is, so settled groups stay memoised.
    const tail = from + GROUP >= blocks.length ? blocks.length - 1 : -1;
    out.push(<BlockGroup key={from} blocks={group} from={from} tail={tail} />);
  }
  return withCite(onCite, <div className={className}>{out}</div>);
}
