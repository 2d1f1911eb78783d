// The panel's one line about services connected on the user's other devices, with "See them".

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { hintsOneLine, readHints } from '../../conversation/chrome/hints';

export function HintsLine() {
  const [line, setLine] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.connectorHints().then(
      (r) => live && setLine(hintsOneLine(readHints(r))),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (!line) return null;
  return (
    <p className="ws-hints muted" data-testid="workspace-hints">
      {line}
      <button type="button" className="link-button" onClick={() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'connectors' }))}>
        See them
      </button>
    </p>
  );
}
