import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { percentIn, Switch, ThemeToggle } from './basics';
import { UserBadge } from './Badges';
import { highlight } from './highlight';
import { choosePlacement, popoverPosition } from './popoverPlacement';
import { Sparkline } from './Sparkline';
import { sparkPath } from './sparkPath';

afterEach(() => {
  cleanup();
  delete document.documentElement.dataset.theme;
  localStorage.clear();
});

describe('sparkline path', () => {
  it.each([
    ['equal values lie on the bottom padding', [5, 5, 5], 'M2.0,28.0 L60.0,28.0 L118.0,28.0'],
    ['one value is a line at half height', [7], 'M2.0,15.0 L118.0,15.0'],
    ['only finite values count', [NaN, 0, Infinity, 10], 'M2.0,28.0 L118.0,2.0'],
    ['three values spread over the width', [0, 10, 5], 'M2.0,28.0 L60.0,2.0 L118.0,15.0'],
    ['no values draw nothing', [], ''],
  ])('%s', (_name, values, line) => {
    const path = sparkPath(values);
    expect(path.line).toBe(line);
    expect(path.area).toBe(line ? `${line} L118,30 L2,30 Z` : '');
  });

  it('shows "no data yet" and a dash without finite values', () => {
    render(<Sparkline values={[NaN]} label="Latency" />);
    expect(screen.getByRole('figure').getAttribute('aria-label')).toBe('Latency: no data yet');
    expect(screen.getByText('—')).toBeTruthy();
  });
});

describe('highlighting', () => {
  it.each([
    [
      "x = 'a # b' # note",
      [
        ['plain', 'x = '],
        ['string', "'a # b'"],
        ['plain', ' '],
        ['comment', '# note'],
      ],
    ],
    [
      'const n = 4.5; // five',
      [
        ['keyword', 'const'],
        ['plain', ' n = '],
        ['number', '4.5'],
        ['plain', '; '],
        ['comment', '// five'],
      ],
    ],
    ['`a\nb` x1', [['string', '`a\nb`'], ['plain', ' x1']]],
    ['"a\\"b" return', [['string', '"a\\"b"'], ['plain', ' '], ['keyword', 'return']]],
  ])('%j', (code, tokens) => {
    expect(highlight(code).map((t) => [t.kind, t.text])).toEqual(tokens);
  });
});

describe('popover placement', () => {
  const view = { width: 800, height: 600 };
  it.each([
    ['below, left aligned', { top: 100, bottom: 130, left: 50, right: 90 }, 'left', 'below', { left: 50, top: 136, maxHeight: 456 }],
    ['below near the bottom keeps 160 px', { top: 560, bottom: 590, left: 50, right: 90 }, 'left', 'below', { left: 50, top: 596, maxHeight: 160 }],
    ['above, right aligned and kept inside', { top: 500, bottom: 530, left: 10, right: 60 }, 'right', 'above', { left: 8, bottom: 108, maxHeight: 484 }],
    ['right edge clamps to the window', { top: 100, bottom: 130, left: 780, right: 800 }, 'left', 'below', { left: 592, top: 136, maxHeight: 456 }],
  ] as const)('%s', (_name, trigger, align, placement, expected) => {
    expect(popoverPosition(trigger, 200, view, align, placement)).toEqual(expected);
  });

  it.each([
    ['auto', 400, 'above'],
    ['auto', 200, 'below'],
    ['below', 500, 'below'],
  ] as const)('%s with the wrapper at %i opens %s', (choice, top, placed) => {
    expect(choosePlacement(choice, top, 600)).toBe(placed);
  });
});

describe('small components', () => {
  it.each([
    ['Step 2 of 5: 40% done', 40],
    ['1234% nonsense, 7% real', 7],
    ['150%', 100],
    ['working', null],
  ])('progress text %j reads as %s', (text, pct) => {
    expect(percentIn(text)).toBe(pct);
  });

  it('a Switch holds no state of its own', () => {
    const onChange = vi.fn();
    render(<Switch checked={false} onChange={onChange} label="Spoken replies" />);
    const sw = screen.getByRole('switch', { name: 'Spoken replies' });
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(sw.getAttribute('aria-checked')).toBe('false');
    expect(sw.className).toBe('toggle');
  });

  it.each([
    ['  ada ', 'A'],
    ['   ', ''],
    [null, ''],
  ])('user badge for name %j shows %j', (name, text) => {
    const { container } = render(<UserBadge name={name} />);
    expect(container.textContent).toBe(text);
    expect(container.querySelector('svg') !== null).toBe(text === '');
  });

  it('the theme toggle switches Night and Day', () => {
    render(<ThemeToggle />);
    const button = screen.getByRole('button', { name: 'Switch to Day' });
    expect(button.title).toBe('Switch to Day (light)');
    act(() => button.click());
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(screen.getByRole('button', { name: 'Switch to Night' }).title).toBe('Switch to Night (dark)');
  });
});
