// Korvi's browser on this computer, live in the workspace panel: its picture, what it is doing,
// and Take over / Hand back / Stop. The card lets the screen hide it once the browser has stayed
// inactive for a while.

import { useRef, useState } from 'react';
import { Globe, Loader2, Lock } from 'lucide-react';
import { api } from '../../core/apiTable';
import { WorkspaceSection } from '../../core/ui';
import { usePollLoop } from './usePollLoop';
import { BROWSER_TEXT as T } from './texts';

export const LOCAL_POLL_MS = 600;
/** Inactive answers in a row after which the card goes away. */
export const INACTIVE_LIMIT = 20;

export interface LocalBrowserState {
  active?: boolean;
  install_progress?: string;
  url?: string;
  private?: boolean;
  frame?: string;
  taken_over?: boolean;
  stopped?: boolean;
  action?: string;
  tabs?: unknown[];
}

export function localPill(s: LocalBrowserState): { pill: string; paused: boolean; line: string } {
  if (s.install_progress) return { pill: T.settingUp, paused: true, line: s.install_progress };
  if (s.taken_over) return { pill: T.youreInControl, paused: true, line: T.waitingHandBack };
  if (s.stopped) return { pill: T.stopped, paused: true, line: T.stoppedLine };
  return { pill: T.live, paused: false, line: s.action || T.ready };
}

// Poll errors leave the card as it was; the poll goes on or, once the chat is gone, simply ends.
const ignore = () => {};

const failureText = (err: unknown) => (err instanceof Error && err.message ? err.message.replace(/^\d{3}: /, '') || T.failed : T.failed);

export function LocalBrowserCard({ conversationId, onInactive }: { conversationId: string; onInactive(): void }) {
  const [state, setState] = useState<LocalBrowserState | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState('');
  const inactiveCall = useRef(onInactive);
  inactiveCall.current = onInactive;

  const inactive = useRef(0);
  usePollLoop(true, conversationId, LOCAL_POLL_MS, async () => {
    const s = ((await api.browserLive(conversationId)) ?? {}) as LocalBrowserState;
    setState(s);
    inactive.current = s.active ? 0 : inactive.current + 1;
    if (inactive.current <= INACTIVE_LIMIT) return true;
    inactiveCall.current();
    return false;
  }, ignore);

  if (!state) return null;
  if (!state.active) {
    if (!state.install_progress) return null;
    return (
      <section className="ws-card" aria-label={T.title} data-testid="local-browser">
        <div className="ws-card-head">
          <Loader2 size={14} className="spin" aria-hidden="true" />
          <strong>{T.title}</strong>
        </div>
        <p className="muted">{state.install_progress}</p>
      </section>
    );
  }

  const { pill, paused, line } = localPill(state);
  const act = async (action: 'takeover' | 'handback' | 'stop') => {
    setBusy(action);
    setError('');
    try {
      await api.browserControl(action, conversationId);
      setState((s) => s && { ...s, taken_over: action === 'takeover', stopped: action === 'stop' ? true : s.stopped });
    } catch (err) {
      setError(failureText(err));
    } finally {
      setBusy(null);
    }
  };
  const tabs = Array.isArray(state.tabs) ? state.tabs.length : 0;
  return (
    <div data-testid="local-browser">
      <WorkspaceSection id="browser" defaultOpen={false} title={T.title} icon={<Globe size={14} aria-hidden="true" />} action={<span className={paused ? 'pill' : 'pill live'}>{pill}</span>}>
        <div className="ws-card lb-card">
          <p className="cb-address muted">
            {state.private && <Lock size={12} aria-label={T.privateAddress} />} {state.url || T.blank}
          </p>
          <div className="cb-picture">
            {state.frame ? (
              <img src={state.frame} alt={T.pictureOf(state.url || T.blank)} draggable={false} referrerPolicy="no-referrer" />
            ) : (
              <p className="muted">{state.install_progress || T.opening}</p>
            )}
            {state.taken_over && <p className="lb-overlay">{T.localControlOverlay}</p>}
          </div>
          <p className="cb-status">{line}</p>
          {state.install_progress && <p className="muted">{state.install_progress}</p>}
          {error && (
            <p className="form-error" role="alert">
              {error}
            </p>
          )}
          <div className="cb-actions">
            {busy && <Loader2 size={14} className="spin" aria-hidden="true" />}
            {state.taken_over ? (
              <button type="button" className="primary-button" disabled={busy !== null} onClick={() => void act('handback')}>
                {T.handBack}
              </button>
            ) : (
              <button className="kc-btn kc-dark kc-small" type="button" title={T.takeOverTip} disabled={busy !== null} onClick={() => void act('takeover')}>
                {T.takeOver}
              </button>
            )}
            {!state.stopped && (
              <button type="button" className="danger-button" disabled={busy !== null} onClick={() => void act('stop')}>
                {T.stop}
              </button>
            )}
          </div>
          {state.private && <p className="muted">{T.privateNote}</p>}
          {tabs > 1 && <p className="muted">{T.tabsOpen(tabs)}</p>}
        </div>
      </WorkspaceSection>
    </div>
  );
}
