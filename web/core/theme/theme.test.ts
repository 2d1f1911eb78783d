import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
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

const WEB = join(import.meta.dirname, '../..');

/** Every screen's own stylesheet: all the page's CSS outside the theme, the built output and packages. */
function featureSheets(): { file: string; css: string }[] {
  return execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard', '*.css'], { cwd: WEB, encoding: 'utf8' })
    .split('\n')
    .filter((f) => f && !/^(public|core\/theme)\//.test(f))
    .map((f) => ({ file: f, css: readFileSync(join(WEB, f), 'utf8') }));
}

const channels = (value: string | undefined) => (value ?? '').split(' ').map(Number);

describe('colour channels and named animations', () => {
  const night = tokensOf(tokens, ":root,\n[data-theme='dark']");
  const day = tokensOf(tokens, "[data-theme='light']");
  const rgbNames = [...night.keys()].filter((t) => t.startsWith('--rgb-'));

  it('has 86 channel tokens, each named after its source colour and holding three channels in both themes', () => {
    expect(rgbNames).toHaveLength(86);
    for (const name of rgbNames) {
      expect(name).toMatch(/^--rgb-\d{1,3}-\d{1,3}-\d{1,3}$/);
      for (const value of [night.get(name), day.get(name)]) {
        const c = channels(value);
        expect(c, `${name}: ${value}`).toHaveLength(3);
        expect(c.every((n) => Number.isInteger(n) && n >= 0 && n <= 255), `${name}: ${value}`).toBe(true);
      }
    }
  });

  it('keeps Night on its own channels but for the blue family, and gives Day counterparts that read on a light ground', () => {
    const own = (name: string) => name.slice(6).split('-').map(Number);
    const grey = (c: number[]) => Math.max(...c) - Math.min(...c) <= 4;
    expect(channels(night.get('--rgb-111-191-154'))).toEqual([111, 191, 154]);
    expect(grey(channels(night.get('--rgb-101-179-255')))).toBe(true);
    expect(channels(day.get('--rgb-255-255-255'))).toEqual([0, 0, 0]);
    for (const name of ['--rgb-254-188-46', '--rgb-255-95-87', '--rgb-40-200-64', '--rgb-0-0-0']) {
      expect([channels(night.get(name)), channels(day.get(name))]).toEqual([own(name), own(name)]);
    }
    // Light sources turn dark by day: white, near-white and pale tints all fall below the middle.
    const light = rgbNames.filter((n) => Math.min(...own(n)) > 200);
    expect(light.length).toBeGreaterThan(3);
    for (const name of light) expect(Math.max(...channels(day.get(name))), name).toBeLessThan(128);
  });

  it("gives Night the electric-cyan accent the Appearance tab promises, and Day a neutral one", () => {
    const hue = (hex: string | undefined) => {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt((hex ?? '').slice(i, i + 2), 16) / 255);
      const max = Math.max(r, g, b);
      const min = Math.min(r, g, b);
      if (max - min < 0.2) return null;
      const h = max === r ? (g - b) / (max - min) : max === g ? 2 + (b - r) / (max - min) : 4 + (r - g) / (max - min);
      return (h * 60 + 360) % 360;
    };
    expect(hue(night.get('--accent'))).toBeGreaterThan(170);
    expect(hue(night.get('--accent'))).toBeLessThan(200);
    expect(hue(day.get('--accent'))).toBeNull();
  });

  it('defines the sixteen shared animations, and a skeleton line moves for 1.2 s, linearly', () => {
    const names = [...kit.matchAll(/@keyframes ([\w-]+)/g)].map((m) => m[1]).sort();
    expect(names).toEqual(
      ['activity-pulse', 'cc-pulse', 'chat-ring', 'dot', 'film-pulse', 'indeterminate', 'mic-breathe', 'mic-glow', 'pop-in', 'rating-in', 'research-pulse', 'skeleton', 'spin', 'tour-pulse', 'voice-pulse', 'ws-in'],
    );
    expect(kit).toMatch(/animation: skeleton 1\.2s linear infinite/);
  });

  it('screens neither hard-code a colour nor read a token the theme does not define', () => {
    const defined = new Set([...tokens.matchAll(/(--[\w-]+):/g)].map((m) => m[1]));
    // Properties the components set on an element's style count as defined too.
    const scripts = execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard', '*.tsx', '*.ts'], { cwd: WEB, encoding: 'utf8' });
    for (const f of scripts.split('\n').filter(Boolean)) {
      for (const m of readFileSync(join(WEB, f), 'utf8').matchAll(/['"`](--[\w-]+)['"`]/g)) defined.add(m[1]);
    }
    const found: string[] = [];
    for (const { file, css } of featureSheets()) {
      const bare = css.replace(/\/\*[\s\S]*?\*\//g, '');
      for (const m of bare.matchAll(/#[0-9a-f]{3,8}\b|\brgba?\((?!\s*var\()[^)]*\)|\bhsla?\(/gi)) found.push(`${file}: ${m[0]}`);
      // Properties a sheet sets itself (on an element) count as defined for that sheet.
      const own = new Set([...bare.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
      for (const m of bare.matchAll(/var\((--[\w-]+)/g)) if (!defined.has(m[1]) && !own.has(m[1])) found.push(`${file}: ${m[1]}`);
    }
    expect(featureSheets().length).toBeGreaterThan(20);
    expect(found).toEqual([]);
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
