// "Saved to memory" under a reply, with Undo for the facts it saved.

import { Brain } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../core/apiTable';
import type { Card } from './types';

export interface SavedMemory {
  id: string;
  content: string;
  undone?: boolean;
}

function memoriesOf(card: Card): SavedMemory[] {
  if (!Array.isArray(card.memories)) return [];
  return (card.memories as Partial<SavedMemory>[]).filter(
    (m): m is SavedMemory => !!m && (typeof m.id === 'string' || typeof m.id === 'number') && typeof m.content === 'string' && !m.undone,
  );
}

/** The line after an Undo in which some (or all) facts could not be forgotten. */
export function undoFailureLine(failed: number, succeeded: number): string {
  if (succeeded === 0) return "Couldn't forget that just now. Try Undo again.";
  return `${failed === 1 ? 'One fact' : `${failed} facts`} couldn't be forgotten just now. Try Undo again.`;
}

export function MemoryNote(props: { card: Card; messageId: string; onChanged?: () => void }) {
  const { card, messageId, onChanged } = props;
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const shown = memoriesOf(card).filter((m) => !hidden.has(String(m.id)));

  const undo = async () => {
    setBusy(true);
    setError('');
    const gone: string[] = [];
    let failed = 0;
    for (const m of shown) {
      try {
        await api.undoMemory(m.id, messageId);
        gone.push(String(m.id));
      } catch {
        failed += 1;
      }
    }
    setHidden((h) => new Set([...h, ...gone]));
    if (failed) setError(undoFailureLine(failed, gone.length));
    setBusy(false);
    if (gone.length) onChanged?.();
  };

  if (shown.length === 0) {
    return (
      <p className="memory-note muted" data-testid="memory-note">
        {' Not saved to memory.'}
      </p>
    );
  }
  return (
    <div className="memory-note" data-testid="memory-note">
      <Brain size={14} aria-hidden="true" />
      <span title={shown.map((m) => m.content).join('\n')}>
        {shown.length === 1 ? 'Saved to memory' : `Saved ${shown.length} things to memory`}
        {': '}
        {shown.map((m) => m.content).join(' · ')}
      </span>{' '}
      <button type="button" className="link-button" disabled={busy} onClick={() => void undo()}>
        Undo
      </button>
      {error && (
        <p className="memory-note-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
