// The first screen before the main script has loaded: drawn from the copies the build rendered into
// the page, and handed over to the live screen once the root mounts.

import type { RootState } from './root';

export const FIRST_SCREEN_TEMPLATES = { connecting: 'korvi-first-connecting', signIn: 'korvi-first-sign-in' } as const;

/** Draws the build's copy of the screen for `state` into `root`; false when the page holds none. */
export function drawFirstScreen(root: HTMLElement, state: RootState): boolean {
  const signIn = state === 'needs_login' || state === 'needs_setup';
  const template = root.ownerDocument.getElementById(signIn ? FIRST_SCREEN_TEMPLATES.signIn : FIRST_SCREEN_TEMPLATES.connecting);
  if (!(template instanceof HTMLTemplateElement)) return false;
  root.replaceChildren(template.content.cloneNode(true));
  return true;
}

/**
 * Holds the last press on the drawn copy's buttons and links (they do nothing yet, and a link must
 * not take the window away) and makes it again on the live screen, which has the same controls.
 */
export function holdPresses(root: HTMLElement): { replay(): void } {
  const controls = () => [...root.querySelectorAll<HTMLElement>('a, button')];
  let pressed: { index: number; of: number } | null = null;
  const onClick = (e: Event) => {
    const control = e.target instanceof Element ? e.target.closest<HTMLElement>('a, button') : null;
    if (!control || !root.contains(control)) return;
    e.preventDefault();
    e.stopPropagation();
    const all = controls();
    pressed = { index: all.indexOf(control), of: all.length };
  };
  root.addEventListener('click', onClick, true);
  return {
    replay() {
      root.removeEventListener('click', onClick, true);
      const live = controls();
      if (pressed && live.length === pressed.of) live[pressed.index]?.click();
      pressed = null;
    },
  };
}
