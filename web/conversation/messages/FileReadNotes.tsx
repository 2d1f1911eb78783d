// Notes on the files a reply read: one line for the files read in full, one note per partial read.

import { FileText } from 'lucide-react';
import type { Card } from './types';

export const READ_ALL_EVENT = 'korvi:read-all';

interface FileRead {
  name?: unknown;
  partial?: unknown;
  mode?: unknown;
  line?: unknown;
}

const fileOf = (card: Card): FileRead => (card.file && typeof card.file === 'object' ? (card.file as FileRead) : {});
const isPartial = (f: FileRead) => f.partial === true || f.mode === 'partial';

export function FileReadNotes({ cards }: { cards: readonly Card[] }) {
  if (cards.length === 0) return null;
  const full = cards.map(fileOf).filter((f) => !isPartial(f) && typeof f.name === 'string');
  const partial = cards.filter((c) => isPartial(fileOf(c)));
  return (
    <>
      {full.length > 0 && (
        <p className="file-read-note" role="note" data-testid="file-read-note">
          <FileText size={13} aria-hidden="true" /> {`Read ${full.map((f) => f.name as string).join(', ')}`}
        </p>
      )}
      {partial.map((card, i) => {
        const f = fileOf(card);
        return (
          <p key={i} className="file-read-note partial" role="note" data-testid="file-read-note">
            <FileText size={13} aria-hidden="true" /> {typeof f.line === 'string' ? f.line : ''}
            {card.can_continue === true && (
              <>
                {' '}
                <button
                  type="button"
                  className="link-button"
                  onClick={() =>
                    window.dispatchEvent(
                      new CustomEvent(READ_ALL_EVENT, {
                        detail: { question: card.question, ids: Array.isArray(card.file_ids) ? card.file_ids : [] },
                      }),
                    )
                  }
                >
                  Read all of it
                </button>
              </>
            )}
          </p>
        );
      })}
    </>
  );
}
