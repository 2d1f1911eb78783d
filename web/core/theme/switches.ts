// Document switches on the root element; the main screen sets them from the user's settings.

export type TextSize = 'small' | 'normal' | 'large';

function setSwitch(name: string, value: string | null): void {
  const root = document.documentElement;
  if (value === null) root.removeAttribute(name);
  else root.setAttribute(name, value);
}

/** "normal" removes the attribute, which returns the page to zoom 1. */
export function applyTextSize(size: TextSize): void {
  setSwitch('data-text-size', size === 'normal' ? null : size);
}

export function applyMotion(reduce: boolean): void {
  setSwitch('data-motion', reduce ? 'reduce' : null);
}

/** Switches off backdrop blur on the overlay surfaces (reduced motion or a weak renderer). */
export function applyFlatFills(on: boolean): void {
  setSwitch('data-flat-fills', on ? 'on' : null);
}
