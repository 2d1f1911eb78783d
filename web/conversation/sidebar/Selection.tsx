// The "Select" / "Done" head of a sidebar list and the bar shown while selecting.

import { type ReactNode, useCallback, useState } from 'react';

export function useSelection() {
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const toggle = useCallback((id: string) => setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id])), []);
  const reset = useCallback(() => {
    setSelecting(false);
    setSelected([]);
  }, []);
  return { selecting, setSelecting, selected, setSelected, toggle, reset };
}

export type Selection = ReturnType<typeof useSelection>;

export function SectionHead({ title, count, selection, extra }: { title: string; count: number; selection: Selection; extra?: ReactNode }) {
  const { selecting, setSelecting, setSelected } = selection;
  return (
    <header className="sidebar-section-head">
      <span>{title}</span>
      {count > 1 && (
        <button type="button" className="link-btn" onClick={() => (setSelecting(!selecting), setSelected([]))}>
          {selecting ? 'Done' : 'Select'}
        </button>
      )}
      {extra}
    </header>
  );
}

/** "Select all" (or "Select none" once everything is chosen) followed by the list's own actions. */
export function SelectBar({ total, selection, onSelectAll, children }: { total: number; selection: Selection; onSelectAll(): void; children: ReactNode }) {
  if (!selection.selecting) return null;
  return (
    <div className="select-bar">
      {selection.selected.length < total ? (
        <button type="button" className="link-btn" onClick={onSelectAll}>
          Select all
        </button>
      ) : (
        <button type="button" className="link-btn" onClick={() => selection.setSelected([])}>
          Select none
        </button>
      )}
      {children}
    </div>
  );
}
