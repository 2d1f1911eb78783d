// Chat or Agent for this chat, the stop button while the switch is locked, and the notes under it.

import { Square } from 'lucide-react';
import { useEffect, useState } from 'react';
import { readStorage, writeStorage } from '../../core/stores';
import { MODE_TEXT, type ChatMode } from './modes';

export const AGENT_EXPLAINED_KEY = 'korvi-agent-explained';

/** Marks the agent explanation as seen (after a send in agent mode) and tells open mode bars. */
export function markAgentExplained(): void {
  writeStorage(AGENT_EXPLAINED_KEY, '1');
  window.dispatchEvent(new Event(AGENT_EXPLAINED_KEY));
}

export interface StopAction {
  /** The working item's title, when one is known. */
  title?: string;
  onStop: () => void;
  stopping?: boolean;
}

export interface ModeBarProps {
  mode: ChatMode;
  onChange: (mode: ChatMode) => void;
  privateChat?: boolean;
  /** Locked while an agent run, an agent reply or a working item of this chat is going. */
  locked?: boolean;
  disabled?: boolean;
  stop?: StopAction | null;
}

function stopLabel(stop: StopAction): string {
  if (stop.stopping) return 'Stopping…';
  return stop.title ? `Stop ${stop.title}` : 'Stop what Korvi is working on';
}

export function ModeBar({ mode, onChange, privateChat = false, locked = false, disabled = false, stop }: ModeBarProps) {
  const [explained, setExplained] = useState(() => readStorage(AGENT_EXPLAINED_KEY) === '1');
  useEffect(() => {
    const seen = () => setExplained(true);
    window.addEventListener(AGENT_EXPLAINED_KEY, seen);
    return () => window.removeEventListener(AGENT_EXPLAINED_KEY, seen);
  }, []);

  const option = (value: ChatMode) => {
    const blocked = value === 'agent' && privateChat;
    const title = locked ? MODE_TEXT.locked : blocked ? MODE_TEXT.blocked : MODE_TEXT.titles[value];
    return (
      <button
        key={value}
        type="button"
        role="radio"
        aria-checked={mode === value}
        aria-label={locked ? MODE_TEXT.locked : MODE_TEXT.radio[value]}
        title={title}
        className={mode === value ? 'segmented-option mode-pill active' : 'segmented-option mode-pill'}
        disabled={disabled || locked || blocked}
        onClick={() => mode !== value && onChange(value)}
      >
        {MODE_TEXT.names[value]}
      </button>
    );
  };

  return (
    <div className="mode-bar">
      <div role="radiogroup" aria-label={MODE_TEXT.group} className="mode-switch segmented">
        {option('chat')}
        {option('agent')}
      </div>
      {locked && stop && (
        <button type="button" className="kc-btn kc-dark kc-small mode-stop" disabled={stop.stopping} title={stopLabel(stop)} aria-label={stopLabel(stop)} onClick={stop.onStop}>
          <Square size={12} aria-hidden="true" /> {stop.stopping ? 'Stopping…' : 'Stop'}
        </button>
      )}
      {privateChat && <p className="mode-note muted">{MODE_TEXT.blocked}</p>}
      {mode === 'agent' && !privateChat && !explained && <p className="mode-note">{MODE_TEXT.explainer}</p>}
    </div>
  );
}
