// Where a popover goes: fixed on screen, kept 8 px inside the window, below or above its trigger.

export type Placement = 'below' | 'above';
export type PlacementChoice = Placement | 'auto';
export type Align = 'left' | 'right';

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

const MARGIN = 8;

/** "auto" opens above when the wrapper's top is below the middle of the window. */
export function choosePlacement(choice: PlacementChoice, wrapperTop: number, windowHeight: number): Placement {
  if (choice !== 'auto') return choice;
  return wrapperTop > windowHeight / 2 ? 'above' : 'below';
}

export interface PopoverPosition {
  left: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

export function popoverPosition(
  trigger: Box,
  popoverWidth: number,
  view: { width: number; height: number },
  align: Align,
  placement: Placement,
): PopoverPosition {
  const wanted = align === 'right' ? trigger.right - popoverWidth : trigger.left;
  const left = Math.max(MARGIN, Math.min(wanted, view.width - popoverWidth - MARGIN));
  if (placement === 'below') {
    return { left, top: trigger.bottom + 6, maxHeight: Math.max(160, view.height - trigger.bottom - 14) };
  }
  return { left, bottom: Math.max(MARGIN, view.height - trigger.top + MARGIN), maxHeight: Math.max(160, trigger.top - 16) };
}
