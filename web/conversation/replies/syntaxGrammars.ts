// The grammars replies are coloured with; loaded on demand by syntax.ts.

import hljs from 'highlight.js/lib/core';
import bash from 'highlight.js/lib/languages/bash';
import cpp from 'highlight.js/lib/languages/cpp';
import css from 'highlight.js/lib/languages/css';
import go from 'highlight.js/lib/languages/go';
import javascript from 'highlight.js/lib/languages/javascript';
import json from 'highlight.js/lib/languages/json';
import python from 'highlight.js/lib/languages/python';
import rust from 'highlight.js/lib/languages/rust';
import sql from 'highlight.js/lib/languages/sql';
import typescript from 'highlight.js/lib/languages/typescript';
import xml from 'highlight.js/lib/languages/xml';
import yaml from 'highlight.js/lib/languages/yaml';
import type { Highlight } from './syntax';

for (const [name, grammar] of Object.entries({ bash, cpp, css, go, javascript, json, python, rust, sql, typescript, xml, yaml })) {
  hljs.registerLanguage(name, grammar);
}

// Past this size a block is shown plain: colouring it would hold up the page for little gain.
const MAX_CHARS = 40_000;

export const highlight: Highlight = (code, language) => {
  if (code.length > MAX_CHARS) return null;
  if (language) {
    return hljs.getLanguage(language) ? hljs.highlight(code, { language, ignoreIllegals: true }).value : null;
  }
  // A block without a language is coloured only when one grammar clearly fits.
  const guess = hljs.highlightAuto(code);
  return guess.relevance >= 5 ? guess.value : null;
};
