import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { applyFlatFills, applyMotion, applyTextSize } from './switches';

const sheet = (name: string) => readFileSync(new URL(name, import.meta.url), 'utf8');
const [base, fonts, tokens] = ['base.css', 'fonts.css', 'tokens.css'].map(sheet);
const kit = ['kit.css', 'chat.css', 'motion.css'].map(sheet).join('\n');

/** Custom properties declared by the first rule whose selector list is exactly `selector`. */
function tokensOf(css: string, selector: string): Map<string, string> {
  const at = css.indexOf(`${selector} {`);
  expect(at).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', at) + 1, css.indexOf('}', at));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

describe('theme tokens', () => {
  const night = tokensOf(tokens, ":root,\n[data-theme='dark']");
  const day = tokensOf(tokens, "[data-theme='light']");

  it('Night applies with no data-theme at all, and Day defines every Night token', () => {
    expect([...night.keys()].filter((t) => !day.has(t))).toEqual([]);
    expect([...day.keys()].filter((t) => !night.has(t))).toEqual([]);
  });

  it.each([
    ['--kc-bg', '#09090b', '#eef0f3'],
    ['--kc-gap', '#0a0a0c', '#eceef1'],
    ['--kc-text', '#eceef1', '#101114'],
    ['--danger', '#e5707b', '#a02338'],
    ['--chart-6', '#c7cacf', '#26292e'],
    ['--rgb-255-255-255', '255 255 255', '0 0 0'],
  ])('%s is %s by night and %s by day', (token, n, d) => {
    expect([night.get(token), day.get(token)]).toEqual([n, d]);
  });

  it('every var() the stylesheet reads is defined', () => {
    const defined = new Set([...`${tokens}`.matchAll(/(--[\w-]+):/g)].map((m) => m[1]));
    const used = new Set([...`${base}${kit}`.matchAll(/var\((--[\w-]+)/g)].map((m) => m[1]));
    expect([...used].filter((t) => !defined.has(t))).toEqual([]);
  });

  it('reduced motion stops every animation, the page switch and the system setting alike', () => {
    for (const scope of ["[data-motion='reduce'] *,", '@media (prefers-reduced-motion: reduce) {\n  *,']) {
      const rule = kit.slice(kit.indexOf(scope), kit.indexOf('}', kit.indexOf(scope)));
      expect(rule).toContain('animation-duration: 0.001ms !important');
      expect(rule).toContain('transition-duration: 0.001ms !important');
    }
  });

  it('fetches no font or image from outside the app', () => {
    expect(`${fonts}${tokens}${base}${kit}`).not.toMatch(/url\(\s*['"]?(https?:)?\/\//);
    expect(fonts).not.toMatch(/@import/);
  });
});

describe('document switches', () => {
  const attrs = () =>
    ['data-text-size', 'data-motion', 'data-flat-fills'].map((a) => document.documentElement.getAttribute(a));

  it('set and remove their root attributes', () => {
    applyTextSize('large');
    applyMotion(true);
    applyFlatFills(true);
    expect(attrs()).toEqual(['large', 'reduce', 'on']);
    applyTextSize('normal');
    applyMotion(false);
    applyFlatFills(false);
    expect(attrs()).toEqual([null, null, null]);
  });
});
