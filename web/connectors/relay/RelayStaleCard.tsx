// A task sent from the phone or the web that waited too long: the user can run it here now.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import type { Card } from '../../core/helpers';
import { relayTexts as T } from './texts';

type Phase = 'idle' | 'running' | 'done' | 'off' | 'error';

const REFUSALS: Record<string, { phase: Phase; note: string }> = {
  off: { phase: 'off', note: T.staleOff },
  busy: { phase: 'error', note: T.staleBusy },
  gone: { phase: 'error', note: T.staleGone },
};

export interface RelayStaleCardProps {
  card: Card;
  onDone?: () => void;
}

export function RelayStaleCard({ card, onDone }: RelayStaleCardProps) {
  const [phase, setPhase] = useState<Phase>('idle');
  const [note, setNote] = useState('');

  const run = async () => {
    setPhase('running');
    setNote('');
    let result: unknown;
    try {
      const reply = (await api.relayRunStale({ task_id: card.task_id, conversation_id: card.conversation_id, message_id: card.message_id })) as {
        result?: unknown;
      } | null;
      result = reply?.result;
    } catch (err) {
      setPhase('error');
      setNote(errorText(err));
      return;
    }
    const refusal = typeof result === 'string' ? REFUSALS[result] : undefined;
    if (result === 'started') setPhase('done');
    else if (refusal) {
      setPhase(refusal.phase);
      setNote(refusal.note);
    } else setPhase('error');
    onDone?.();
  };

  return (
    <div className="web-note-card relay-stale" data-testid="relay-stale">
      <button type="button" className="primary-button" disabled={phase === 'running' || phase === 'done'} onClick={() => void run()}>
        {phase === 'done' ? T.running : T.runNow}
      </button>
      {note && <p className="muted">{note}</p>}
    </div>
  );
}
