// The trading screen's keyboard: one window listener, the key help and a polite announcer.

import { useEffect, useRef } from 'react';
import { isOverlayOpen } from '../../../core/overlays';
import { KEY_HELP, keyAction, type KeyAction } from './keys';

/** Calls `act` for each key the screen handles; the key's own default is cancelled. */
export function useScreenKeys(act: (a: KeyAction) => void) {
  const latest = useRef(act);
  latest.current = act;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || isOverlayOpen()) return;
      const a = keyAction(e);
      if (!a) return;
      e.preventDefault();
      latest.current(a);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function KeyHelp() {
  return (
    <dl className="trader-key-help" aria-label="Keyboard shortcuts">
      {KEY_HELP.map(([keys, what]) => (
        <div key={keys}>
          <dt>
            <kbd>{keys}</kbd>
          </dt>
          <dd>{what}</dd>
        </div>
      ))}
    </dl>
  );
}

export function Announcer({ text }: { text: string }) {
  return (
    <div className="trader-sr" aria-live="polite" role="status">
      {text}
    </div>
  );
}
