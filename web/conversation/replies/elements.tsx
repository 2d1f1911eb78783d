// How a reply's markdown elements are drawn: citation chips, links that name their site, the
// picture allow-list, code blocks with Copy, chart blocks and the headings of a checked answer.

import { createContext, useContext, useEffect, useState, type ComponentProps, type MouseEvent, type ReactNode } from 'react';
import type { Components, ExtraProps } from 'react-markdown';
import { copyText, openLink } from '../../core/bridge';
import { ChartBlock, drawsAsChart } from './chart/ChartBlock';
import { blockedImageText, linkView, researchHeading } from './rules';
import { loadHighlighter } from './syntax';
import { useCopied } from './useCopied';
import './replies.css';

/** Called with a source's number when its citation chip is pressed. */
export const CiteCallback = createContext<((n: number) => void) | null>(null);

export const COPIED_EVENT = 'korvi:copied';

interface HastNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: HastNode[];
}

function textOf(node: HastNode | undefined): string {
  if (!node) return '';
  if (node.type === 'text') return node.value ?? '';
  return (node.children ?? []).map(textOf).join('');
}

function CiteChip({ n }: { n: number }) {
  const onCite = useContext(CiteCallback);
  if (!onCite) return <sup className="cite-chip">{n}</sup>;
  return (
    <sup>
      <button type="button" className="kc-plain cite-chip" aria-label={`Source ${n}`} onClick={() => onCite(n)}>
        {n}
      </button>
    </sup>
  );
}

function ReplyLink({ node, href, children }: ComponentProps<'a'> & ExtraProps) {
  const view = linkView(href, textOf(node as HastNode | undefined));
  if (view.kind === 'cite') return <CiteChip n={view.n} />;
  if (view.kind === 'text') return <span className="link-text">{children}</span>;
  const open = (e: MouseEvent<HTMLAnchorElement>) => {
    // Links leave the page through the shell's opener, never by navigating the app away.
    e.preventDefault();
    void openLink(view.href);
  };
  return (
    <a href={view.href} rel="noreferrer" onClick={open} title={view.title}>
      {children}
      {view.suffix && <span className="link-host">{view.suffix}</span>}
    </a>
  );
}

function ReplyImage({ src, alt }: ComponentProps<'img'> & ExtraProps) {
  const blocked = blockedImageText(typeof src === 'string' ? src : null, alt);
  if (blocked !== null) return <span className="image-blocked muted">{blocked}</span>;
  return <img src={src as string} alt={alt ?? ''} loading="lazy" />;
}

function ReplyParagraph({ node, children }: ComponentProps<'p'> & ExtraProps) {
  const kids = ((node as HastNode | undefined)?.children ?? []).filter((c) => !(c.type === 'text' && !c.value?.trim()));
  const only = kids.length === 1 && kids[0].tagName === 'strong' ? researchHeading(textOf(kids[0])) : null;
  if (only) return <h3 className={only === 'Bottom line' ? 'research-heading lead' : 'research-heading'}>{only}</h3>;
  return <p>{children}</p>;
}

/** The code as coloured HTML once the highlighter has loaded; null until then or when it can't. */
function useHighlighted(code: string, language: string | undefined): string | null {
  const [html, setHtml] = useState<{ code: string; value: string | null } | null>(null);
  useEffect(() => {
    let live = true;
    void loadHighlighter().then((highlight) => {
      if (live) setHtml({ code, value: highlight(code, language) });
    });
    return () => {
      live = false;
    };
  }, [code, language]);
  return html?.code === code ? html.value : null;
}

export function CodeBlock({ code, language, children }: { code: string; language?: string; children: ReactNode }) {
  const [copied, markCopied] = useCopied();
  const coloured = useHighlighted(code, language);
  const copy = async () => {
    if (!(await copyText(code.replace(/\r?\n$/, '')))) return;
    markCopied();
    window.dispatchEvent(new CustomEvent(COPIED_EVENT, { detail: 'code' }));
  };
  return (
    <div className="code-block">
      <button type="button" className="kc-plain code-copy" aria-label="Copy this code" onClick={() => void copy()}>
        {copied ? 'Copied' : 'Copy'}
      </button>
      {coloured === null ? (
        <pre>{children}</pre>
      ) : (
        <pre>
          {/* The highlighter escapes the code; only its own token spans are markup. */}
          <code className="hljs" dangerouslySetInnerHTML={{ __html: coloured }} />
        </pre>
      )}
    </div>
  );
}

function ReplyPre({ node, children }: ComponentProps<'pre'> & ExtraProps) {
  const code = (node as HastNode | undefined)?.children?.find((c) => c.tagName === 'code');
  const text = textOf(code);
  const classes = code?.properties?.className;
  const language = Array.isArray(classes) ? classes.map(String).find((c) => c.startsWith('language-'))?.slice(9) : undefined;
  if (language === 'korvi-chart' && drawsAsChart(text)) return <ChartBlock code={text} />;
  return (
    <CodeBlock code={text} language={language}>
      {children}
    </CodeBlock>
  );
}

export const REPLY_COMPONENTS: Components = {
  a: ReplyLink,
  img: ReplyImage,
  p: ReplyParagraph,
  pre: ReplyPre,
};

/** Keeps every address as written: the link and picture rules above decide what may be used. */
export const keepUrl = (url: string) => url;
