// The text box grows with its text, up to a height past which it scrolls instead.

/** About ten lines of chat text; beyond it the box scrolls. */
export const COMPOSER_MAX_HEIGHT = 240;

export function fitToText(box: HTMLTextAreaElement, max = COMPOSER_MAX_HEIGHT): void {
  // Shrink first so that deleting text lets the box get smaller again.
  box.style.height = 'auto';
  const needed = box.scrollHeight;
  box.style.height = `${Math.min(needed, max)}px`;
  box.style.overflowY = needed > max ? 'auto' : 'hidden';
}
