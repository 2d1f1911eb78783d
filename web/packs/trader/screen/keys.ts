// The trading screen's keys. Digits are read from the physical key, so Shift with 1 to 4 switches
// tabs on any keyboard layout, not only where Shift+1 types "!".

export type KeyAction =
  | { kind: 'tab'; index: number }
  | { kind: 'timeframe'; index: number }
  | { kind: 'step'; by: 1 | -1 }
  | { kind: 'open' }
  | { kind: 'reset' }
  | { kind: 'help' };

export interface KeyLike {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

const TYPING = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';
// Enter on one of these already does its own thing.
const PRESSABLE = 'button, a[href], summary, [role="button"], [role="tab"], [role="radio"], [role="switch"], [role="checkbox"], [role="menuitem"], [role="option"]';

const inside = (target: EventTarget | null, selector: string) => target instanceof Element && target.closest(selector) !== null;

export const KEY_HELP: [string, string][] = [
  ['1 – 5', 'Timeframe 15m · 1h · 4h · 1D · 1W'],
  ['j / k', 'Next / previous chart read'],
  ['Enter or o', 'Open its chart'],
  ['r', 'Reset the chart view'],
  ['Shift+1 – Shift+4', 'Chart reads · Chart · My alerts · My analysts'],
  ['?', 'Show these keys'],
];

export function keyAction(e: KeyLike): KeyAction | null {
  if (e.ctrlKey || e.altKey || e.metaKey) return null;
  if (inside(e.target, TYPING) || (e.target instanceof HTMLElement && e.target.isContentEditable)) return null;
  const digit = /^(?:Digit|Numpad)([1-5])$/.exec(e.code);
  if (digit) {
    const n = Number(digit[1]);
    if (e.shiftKey) return n <= 4 ? { kind: 'tab', index: n - 1 } : null;
    return { kind: 'timeframe', index: n - 1 };
  }
  if (e.key === '?') return { kind: 'help' };
  if (e.shiftKey) return null;
  switch (e.key) {
    case 'j':
    case 'ArrowDown':
      return { kind: 'step', by: 1 };
    case 'k':
    case 'ArrowUp':
      return { kind: 'step', by: -1 };
    case 'o':
      return { kind: 'open' };
    case 'Enter':
      return inside(e.target, PRESSABLE) ? null : { kind: 'open' };
    case 'r':
      return { kind: 'reset' };
    default:
      return null;
  }
}
