// One popover's colour changes on their way to the bridge and back.

import { errorText } from '../../core/api';
import type { LightState } from './homeTypes';

export type ColourKind = 'color' | 'color_temp' | 'brightness';

export interface ColourReply {
  ok?: boolean;
  said?: string | null;
  reason?: string | null;
  device?: { state?: LightState } | null;
}

export interface ColourView {
  busy: boolean;
  said: string | null;
  problem: string | null;
  state: LightState;
}

export const DIDNT_CHANGE = "That didn't change.";

export function colourSends(deps: {
  send(kind: ColourKind, value: string | number): Promise<ColourReply>;
  /** The state shown before this change, put back when the change fails on the way. */
  current(): LightState;
  /** The popover's own view. */
  show(patch: Partial<ColourView>): void;
  /** The card's copy of the device. */
  changed(state: LightState): void;
}) {
  // A send released just before the popover closed still goes out, and its reply may come back after
  // the popover is gone; a slow reply may also come back after a newer one. Each send takes a number,
  // and only the newest reply counts; the closed popover's own view is left alone.
  let latest = 0;
  let open = true;
  const show = (patch: Partial<ColourView>) => open && deps.show(patch);
  return {
    async send(kind: ColourKind, value: string | number): Promise<void> {
      const mine = ++latest;
      const previous = deps.current();
      show({ busy: true, problem: null, said: null });
      try {
        const reply = (await deps.send(kind, value)) ?? {};
        if (mine !== latest) return;
        const state = reply.device?.state;
        if (state) {
          show({ state });
          deps.changed(state);
        }
        if (reply.ok) show({ busy: false, said: reply.said ?? null });
        else show({ busy: false, problem: reply.reason || DIDNT_CHANGE });
      } catch (e) {
        if (mine === latest) show({ busy: false, state: previous, problem: errorText(e, DIDNT_CHANGE) });
      }
    },
    /** The popover is showing; returns what closes it. */
    attach(): () => void {
      open = true;
      return () => {
        open = false;
      };
    },
    close(): void {
      open = false;
    },
  };
}
