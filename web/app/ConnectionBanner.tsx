// The line above the chat while the engine can't be reached. The shell starts a stopped engine
// again on its own a few times; once it has given up, the line says so and offers a fresh start
// instead of promising a reconnect that won't come.

import { useEffect, useState } from 'react';
import { RotateCw } from 'lucide-react';
import { type EngineState, engineState, restartEngine } from '../core/bridge';

export const CONNECTION_TEXTS = {
  starting: 'Starting Korvi…',
  disconnected: 'Disconnected.',
  reconnects: " Korvi can't reach its engine right now. It reconnects on its own when it's back.",
  stopped: " Korvi's engine stopped and didn't come back on its own.",
  retry: 'Retry',
  restart: 'Restart Korvi',
  restarting: 'Restarting…',
} as const;

/** How often the shell is asked about the engine while the page is offline. */
export const ENGINE_CHECK_MS = 2000;

/** The shell's view of the engine while offline; null while online or outside the shell. */
function useEngineState(offline: boolean): [EngineState | null, (s: EngineState) => void] {
  const [state, setState] = useState<EngineState | null>(null);
  useEffect(() => {
    if (!offline) {
      setState(null);
      return;
    }
    let live = true;
    const ask = () => void engineState().then((s) => live && setState(s));
    ask();
    const t = setInterval(ask, ENGINE_CHECK_MS);
    return () => {
      live = false;
      clearInterval(t);
    };
  }, [offline]);
  return [state, setState];
}

/** "Starting Korvi…" while the engine starts, and the offline line with Retry once it can't be reached. */
export function ConnectionBanner({ starting, online, retry }: { starting: boolean; online: boolean; retry: () => void }) {
  const offline = !starting && !online;
  const [engine, setEngine] = useEngineState(offline);
  const [asking, setAsking] = useState(false);
  if (starting)
    return (
      <div className="connection-banner" role="status">
        {CONNECTION_TEXTS.starting}
      </div>
    );
  if (online) return null;
  const restart = async () => {
    setAsking(true);
    try {
      if (await restartEngine()) setEngine('restarting');
    } finally {
      setAsking(false);
    }
    retry();
  };
  const stopped = engine === 'stopped';
  return (
    <div className="connection-banner offline" role="status">
      <strong>{CONNECTION_TEXTS.disconnected}</strong>
      {stopped ? CONNECTION_TEXTS.stopped : CONNECTION_TEXTS.reconnects}
      {stopped ? (
        <button type="button" className="retry-button" disabled={asking} onClick={() => void restart()}>
          <RotateCw size={13} aria-hidden="true" /> {asking ? CONNECTION_TEXTS.restarting : CONNECTION_TEXTS.restart}
        </button>
      ) : (
        <button type="button" className="retry-button" title="Refresh (Ctrl+R)" aria-keyshortcuts="Control+R" onClick={retry}>
          <RotateCw size={13} aria-hidden="true" /> {CONNECTION_TEXTS.retry}
        </button>
      )}
    </div>
  );
}
