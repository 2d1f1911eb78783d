// Syntax colours for a reply's code blocks. The highlighting library and its grammars are a chunk of
// their own, fetched the first time a reply shows code, so the page's first load carries none of it.

/** Turns code into escaped HTML with a span per token, or null when the language is not known. */
export type Highlight = (code: string, language: string | undefined) => string | null;

let loading: Promise<Highlight> | null = null;

export function loadHighlighter(): Promise<Highlight> {
  loading ??= import('./syntaxGrammars').then((m) => m.highlight);
  return loading;
}
