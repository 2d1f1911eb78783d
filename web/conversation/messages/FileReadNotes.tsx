// Notes on the files a reply read: one line for the files read in full, one note per partial read.

import { FileText } from 'lucide-react';
import type { Card } from './types';

export const READ_ALL_EVENT = 'korvi:read-all';

interface FileRead {
  name?: unknown;
  pages?: unknown;
  estimated?: unknown;
  partial?: unknown;
  mode?: unknown;
  line?: unknown;
}

const fileOf = (card: Card): FileRead => (card.file && typeof card.file === 'object' ? (card.file as FileRead) : {});
const isPartial = (f: FileRead) => f.partial === true || f.mode === 'partial';

function readName(f: FileRead): string {
  const name = typeof f.name === 'string' ? f.name : '';
  const pages = typeof f.pages === 'number' ? f.pages : 0;
  if (pages <= 1) return name;
  return `${name} (${f.estimated === true ? 'about ' : ''}${pages.toLocaleString('en-US')} pages)`;
}

function joinNames(names: string[]): string {
  return names.length < 2 ? (names[0] ?? '') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

/** One line for the files read whole, and the partial reads as they came (each draws its own line). */
export function fileReadSummary(cards: readonly Card[]): { line: string; partial: Card[] } {
  const reads = cards.filter((c) => c.type === 'file_read');
  const whole = reads.filter((c) => !isPartial(fileOf(c))).map((c) => readName(fileOf(c)));
  return { line: whole.length ? `Read ${joinNames(whole)}` : '', partial: reads.filter((c) => isPartial(fileOf(c))) };
}

export function FileReadNotes({ cards }: { cards: readonly Card[] }) {
  if (cards.length === 0) return null;
  const { line, partial } = fileReadSummary(cards);
  return (
    <>
      {line && (
        <p className="file-read-note" role="note" data-testid="file-read-note">
          <FileText size={13} aria-hidden="true" /> {line}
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
