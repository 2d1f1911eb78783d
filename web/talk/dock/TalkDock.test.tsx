import { readFileSync } from 'node:fs';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeClock } from '../input/fakeClock.testkit';
import { NOTICE_DIALOG } from '../settings';
import type { TalkEngine } from '../engine';
import { attachedEngine } from '../engine/engine.testkit';
import { TalkDock } from './TalkDock';

let engine: TalkEngine;

beforeEach(() => {
  engine = attachedEngine(fakeClock(0), {});
});

afterEach(() => {
  cleanup();
  engine.dispose();
  vi.restoreAllMocks();
});

const showNotice = () => render(<TalkDock engine={engine} view={{ ...engine.view, noticeOpen: true }} replying={false} />);

describe('the notice before talking, from the dock', () => {
  it('is the themed dialog, and "Learn more" opens the cloud service\'s privacy page in the browser', () => {
    showNotice();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(screen.getByRole('dialog', { name: NOTICE_DIALOG.title }).classList).toContain('modal');
    fireEvent.click(screen.getByLabelText(NOTICE_DIALOG.learnMoreLabel));
    expect(open).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\/[^/]+\/privacy$/), '_blank', 'noopener,noreferrer');
  });

  it.each([
    [NOTICE_DIALOG.accept, 'acceptNotice'],
    [NOTICE_DIALOG.dismiss, 'dismissNotice'],
  ] as const)('"%s" goes to the engine', (button, method) => {
    const called = vi.spyOn(engine, method).mockImplementation(() => {});
    showNotice();
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(called).toHaveBeenCalledTimes(1);
  });
});

describe('the waveform beside the mic', () => {
  /** Frames asked for and not yet run; `run` runs those of one frame. */
  function frames() {
    const asked: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => asked.push(cb));
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation(() => {});
    return { asked, run: () => asked.splice(0).forEach((cb) => cb(0)) };
  }

  it.each([
    ['rests after one frame while nobody speaks', false, 0],
    ['keeps moving while it listens', true, 1],
  ])('%s', (_name, listening, pending) => {
    const { asked, run } = frames();
    render(<TalkDock engine={engine} view={{ ...engine.view, listening }} replying={false} />);
    for (let i = 0; i < 3; i++) run();
    expect(asked.length).toBe(pending);
    const bars = [...document.querySelectorAll<HTMLElement>('.talk-bar')];
    expect(bars.length).toBeGreaterThan(0);
    expect(bars.every((bar) => bar.style.transform.startsWith('scaleY('))).toBe(true);
  });
});

// The stylesheets are read as text: the test environment does not resolve custom properties.
const sheet = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');
const tokens = sheet('../../core/theme/tokens.css');
const talkSheets = [sheet('./talk.css'), sheet('../panel/panel.css')].join('\n');

/** Declarations of the first rule whose selector list is exactly `selector`. */
function rule(css: string, selector: string): Map<string, string> {
  const at = css.indexOf(`${selector} {`);
  expect(at, selector).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', at) + 1, css.indexOf('}', at));
  return new Map([...body.matchAll(/([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

const night = new Map([...rule(tokens, ':root'), ...rule(tokens, ":root,\n[data-theme='dark']")]);
const day = new Map([...night, ...rule(tokens, "[data-theme='light']")]);

function resolve(value: string, theme: Map<string, string>): string {
  const v = value.replace(/var\((--[\w-]+)(?:,\s*([^)]+))?\)/g, (_m, name: string, fallback?: string) => theme.get(name) ?? fallback ?? 'undefined');
  return v === value ? v : resolve(v, theme);
}

function rgb(colour: string): [number, number, number] {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour)?.[1];
  if (hex) {
    const full = hex.length === 3 ? [...hex].map((c) => c + c).join('') : hex;
    return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as [number, number, number];
  }
  const parts = /^rgba?\(([^)]+)\)$/.exec(colour)?.[1].split(',').map(Number);
  expect(parts, colour).toBeDefined();
  return [parts![0], parts![1], parts![2]];
}

function contrast(a: string, b: string): number {
  const lum = (c: string) => {
    const [r, g, bl] = rgb(c).map((x) => {
      const s = x / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe('Talk colours', () => {
  it.each([
    ['Night', night],
    ['Day', day],
  ])('the listening mic button reads in %s', (_name, theme) => {
    const mic = rule(sheet('./talk.css'), '.talk-mic.listening');
    expect(contrast(resolve(mic.get('color')!, theme), resolve(mic.get('background')!, theme))).toBeGreaterThanOrEqual(4.5);
  });

  it('every colour comes from a theme token that exists', () => {
    const defined = new Set(night.keys());
    const used = [...talkSheets.matchAll(/var\((--[\w-]+)\s*(,[^)]*)?\)/g)];
    expect(used.filter((m) => !defined.has(m[1]) || m[2] !== undefined).map((m) => m[0])).toEqual([]);
    expect(talkSheets.match(/#[0-9a-f]{3,8}\b|rgba?\(|\b(white|black)\b/gi) ?? []).toEqual([]);
  });
});
