// Every text a user can read, in the page, the shell and the stand-in backend, speaks this desktop's
// language: Ctrl and Alt, "this computer", the file manager, the tray. Only string literals, template
// texts and JSX text are read, so names in code and comments may still say what they are about.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const ROOT = resolve(import.meta.dirname, '../..');

const SOURCES = ['web', 'shell', 'backend/src'];
const SKIPPED = new Set(['node_modules', 'dist', 'e2e', 'models']);

const OTHER_PLATFORM: [what: string, pattern: RegExp][] = [
  ['a key symbol of another keyboard', /[⌘⌥⌃]/],
  ['Option as a key', /\b(?:Right|Left|Hold|hold|held)\s+Option\b|\bOption(?:\s+key|\s+held|\+|-click)/],
  ['the other system by name', /\bmacOS\b|\bMac(?:Book)?(?:'s)?\b/],
  ['its file browser', /\bFinder\b/],
  ['its menu bar', /\bmenu bar\b|\bmenu-bar (?:icon|app)\b/i],
  ['its settings app', /\bSystem (?:Settings|Preferences)\b|\b(?:Background|Login) Items\b/],
  ['its web browser', /\bSafari\b/],
];

// Texts about Apple's own apps name them as they are.
const ALLOWED: [file: string, text: string][] = [
  ['web/settings/tabs.ts', 'Apple apps on this Mac'],
  // A bug report or signed-in place from a client on that system, named as that client.
  ['web/core/usage.ts', 'Mac app'],
];

function files(path: string): string[] {
  const full = join(ROOT, path);
  if (!statSync(full).isDirectory()) return [full];
  return readdirSync(full, { withFileTypes: true }).flatMap((d) =>
    SKIPPED.has(d.name) || d.name.startsWith('.') ? [] : files(join(path, d.name)),
  );
}

const isTest = (f: string) => /\.test(?:kit)?\.tsx?$|_test\.cpp$|\/tests?\//.test(f);

function scriptTexts(file: string, source: string): string[] {
  const out: string[] = [];
  const kind = file.endsWith('.tsx') ? ts.ScriptKind.TSX : file.endsWith('.js') ? ts.ScriptKind.JS : ts.ScriptKind.TS;
  const visit = (n: ts.Node) => {
    if (ts.isStringLiteralLike(n) || ts.isTemplateLiteralToken(n) || ts.isJsxText(n)) out.push(n.text);
    ts.forEachChild(n, visit);
  };
  visit(ts.createSourceFile(file, source, ts.ScriptTarget.Latest, true, kind));
  return out;
}

/** The string literals of C++ source, with adjacent literals joined as the compiler joins them. */
function cppTexts(source: string): string[] {
  const out: string[] = [];
  let joined: string | null = null;
  let i = 0;
  const flush = () => {
    if (joined !== null) out.push(joined);
    joined = null;
  };
  while (i < source.length) {
    const c = source[i];
    if (source.startsWith('//', i)) i = source.indexOf('\n', i) < 0 ? source.length : source.indexOf('\n', i);
    else if (source.startsWith('/*', i)) i = source.indexOf('*/', i) < 0 ? source.length : source.indexOf('*/', i) + 2;
    else if (source.startsWith('R"', i) && !/\w/.test(source[i - 1] ?? '')) {
      const open = source.indexOf('(', i);
      const close = `)${source.slice(i + 2, open)}"`;
      const end = source.indexOf(close, open);
      joined = (joined ?? '') + source.slice(open + 1, end);
      i = end + close.length;
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < source.length && source[j] !== c) j += source[j] === '\\' ? 2 : 1;
      if (c === '"') joined = (joined ?? '') + source.slice(i + 1, j);
      i = j + 1;
    } else {
      if (!/\s/.test(c)) flush();
      i++;
    }
  }
  flush();
  return out;
}

function textsOf(file: string): string[] {
  const source = readFileSync(file, 'utf8');
  if (/\.(?:tsx?|js)$/.test(file)) return scriptTexts(file, source);
  if (/\.(?:cpp|hpp|h)$/.test(file)) return cppTexts(source);
  if (file.endsWith('.html')) return [source.replace(/<!--[\s\S]*?-->/g, '')];
  return [];
}

describe('texts on this desktop', () => {
  it('reads C++ literals the way the compiler joins them, and skips comments and characters', () => {
    const src = 'auto a = "Drag it into " // the folder\n  "the file manager"; char q = \'"\'; /* "this Mac" */ f(R"x(raw "one")x");';
    expect(cppTexts(src)).toEqual(['Drag it into the file manager', 'raw "one"']);
  });

  it('name no other platform outside the texts about its own apps', () => {
    const found: string[] = [];
    for (const file of SOURCES.flatMap(files).filter((f) => !isTest(f))) {
      const rel = relative(ROOT, file);
      for (const text of textsOf(file)) {
        for (const [what, pattern] of OTHER_PLATFORM) {
          if (!pattern.test(text) || ALLOWED.some(([f, t]) => f === rel && text.includes(t))) continue;
          found.push(`${rel}: ${what}: ${text.slice(0, 120)}`);
        }
      }
    }
    expect(found).toEqual([]);
  });

  it('write a dash as a dash, not as two hyphens', () => {
    const found: string[] = [];
    for (const file of ['web', 'backend/src'].flatMap(files).filter((f) => !isTest(f))) {
      for (const text of textsOf(file)) if (/\S -- \S/.test(text)) found.push(`${relative(ROOT, file)}: ${text.slice(0, 120)}`);
    }
    expect(found).toEqual([]);
  });
});
