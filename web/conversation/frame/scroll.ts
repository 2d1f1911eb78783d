// Whether the message list follows the newest text. A reader who scrolls up stops the following;
// content that shrinks under the reader (a card folding) does not count as scrolling.

export const STICK_WITHIN = 96;
export const JUMP_AFTER = 160;

export interface ScrollSample {
  top: number;
  height: number;
  client: number;
}

export function nextStick(sticking: boolean, before: ScrollSample, now: ScrollSample): boolean {
  if (now.height - now.top - now.client <= STICK_WITHIN) return true;
  const shrink = before.height - now.height;
  if (shrink > 0 && Math.abs(now.top - before.top) <= shrink + 2) return sticking;
  return sticking && before.top - now.top <= 2;
}

export const showJump = (sticking: boolean, height: number) => !sticking && height > JUMP_AFTER;
