// The text box grows with its text, up to a height past which it scrolls instead.

/** About ten lines of chat text; beyond it the box scrolls. */
export const COMPOSER_MAX_HEIGHT = 240;

/**
 * Fits the box to its text. When text was only added (`grewOnly`) the box can only grow, so while
 * the text still fits nothing is changed: a key press then costs no extra layout of the screen.
 */
export function fitToText(box: HTMLTextAreaElement, max = COMPOSER_MAX_HEIGHT, grewOnly = false): void {
  if (grewOnly && (box.style.overflowY === 'auto' || box.scrollHeight <= box.clientHeight)) return;
  // Shrink first so that deleting text lets the box get smaller again.
  box.style.height = 'auto';
  const needed = box.scrollHeight;
  box.style.height = `${Math.min(needed, max)}px`;
  box.style.overflowY = needed > max ? 'auto' : 'hidden';
}
