// @vitest-environment node
// Every screen draws its controls with the UI kit: a <button>, <select>, <input> or <textarea>
// written outside core/ui either is one of the kit's components or wears a class the kit draws.
// A bare one would show the browser's grey, outset look on the user's screen.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { KIT_CONTROL_CLASSES } from '../core/ui/kitClasses';

const WEB = resolve(import.meta.dirname, '..');
const CONTROLS = new Set(['button', 'select', 'input', 'textarea']);

function attribute(el: ts.JsxOpeningLikeElement, name: string): ts.JsxAttribute | undefined {
  return el.attributes.properties.find((p): p is ts.JsxAttribute => ts.isJsxAttribute(p) && p.name.getText() === name);
}

/** Every class name written anywhere in a className value, and whether it calls the kit's class helper. */
function classWords(value: ts.Node): { words: string[]; helper: boolean } {
  const words: string[] = [];
  let helper = false;
  const visit = (n: ts.Node) => {
    if (ts.isStringLiteralLike(n)) words.push(...n.text.split(/\s+/));
    else if (ts.isTemplateExpression(n)) {
      words.push(...n.head.text.split(/\s+/));
      for (const span of n.templateSpans) words.push(...span.literal.text.split(/\s+/));
    } else if (ts.isCallExpression(n) && n.expression.getText() === 'buttonClass') helper = true;
    ts.forEachChild(n, visit);
  };
  visit(value);
  return { words: words.filter(Boolean), helper };
}

/** The controls in one source text that wear no class of the kit, as "file:line <tag>". */
export function bareControls(file: string, text: string): string[] {
  const src = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const found: string[] = [];
  const visit = (n: ts.Node) => {
    if ((ts.isJsxOpeningElement(n) || ts.isJsxSelfClosingElement(n)) && CONTROLS.has(n.tagName.getText())) {
      const type = attribute(n, 'type')?.initializer;
      const typeText = type && ts.isStringLiteral(type) ? type.text : '';
      // Hidden inputs draw nothing: a form value, or the file picker behind a kit button.
      const hidden = typeText === 'hidden' || (typeText === 'file' && (attribute(n, 'hidden') || /display:\s*'none'/.test(attribute(n, 'style')?.getText() ?? '')));
      const cls = attribute(n, 'className')?.initializer;
      const { words, helper } = cls ? classWords(cls) : { words: [], helper: false };
      if (!hidden && !helper && !words.some((w) => KIT_CONTROL_CLASSES.has(w))) {
        const { line } = src.getLineAndCharacterOfPosition(n.getStart());
        found.push(`${file}:${line + 1} <${n.tagName.getText()}${words.length ? ` class="${words.join(' ')}"` : ''}>`);
      }
    }
    ts.forEachChild(n, visit);
  };
  visit(src);
  return found;
}

function screenSources(): string[] {
  return execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard', '*.tsx'], { cwd: WEB, encoding: 'utf8' })
    .split('\n')
    .filter((f) => f && !f.startsWith('core/ui/') && !f.startsWith('e2e/') && !/\.test\.tsx$|\.testkit\.tsx$/.test(f));
}

describe('controls come from the UI kit', () => {
  it.each([
    ['a bare button', '<button type="button">Done</button>', 1],
    ['a button with only its screen\'s class', '<button className="chat-row-main">x</button>', 1],
    ['a button in a kit material', '<button className="kc-btn kc-dark">Done</button>', 0],
    ['a kit class chosen by a condition', "<button className={on ? 'chip on' : 'chip'}>x</button>", 0],
    ['a class built by the kit helper', "<button className={buttonClass('primary')}>x</button>", 0],
    ['a bare dropdown', '<select value={v}><option>a</option></select>', 1],
    ['a field', '<input className="field" value={v} />', 0],
    ['a bare check box', '<input type="checkbox" checked={c} />', 1],
    ['a hidden file picker', '<input type="file" hidden onChange={f} />', 0],
    ['a bare text area', '<textarea value={v} />', 1],
    ['a kit component', '<Button variant="primary">Save</Button>', 0],
  ])('%s (%s) is caught %i time(s)', (_name, jsx, count) => {
    expect(bareControls('x.tsx', `export const X = () => (${jsx});`)).toHaveLength(count);
  });

  it('no screen draws a control of its own outside the kit', () => {
    const bare = screenSources().flatMap((f) => bareControls(f, readFileSync(resolve(WEB, f), 'utf8')));
    expect(bare).toEqual([]);
  });
});
