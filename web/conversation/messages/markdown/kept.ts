// Parsed markdown, kept per text: a row drawn again, or scrolled back into a long chat, reuses
// its drawing instead of parsing the text again. The most recently used texts are kept.

import type { ReactElement } from 'react';

const KEPT = 400;
const drawings = new Map<string, ReactElement>();

/** The drawing of `text`, made by `draw` on first use and kept while it is among the most recent. */
export function keptDrawing(text: string, draw: (text: string) => ReactElement): ReactElement {
  let tree = drawings.get(text);
  if (tree) drawings.delete(text);
  else {
    tree = draw(text);
    if (drawings.size >= KEPT) drawings.delete(drawings.keys().next().value as string);
  }
  drawings.set(text, tree);
  return tree;
}
