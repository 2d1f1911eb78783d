// Draws a menu's entries (items, plain lines and separators) inside a UI-kit popover.

import type { MouseEvent } from 'react';
import type { MenuAction, MenuEntry } from './menus';

export function MenuEntries({ entries, run, close }: { entries: MenuEntry[]; run: (a: MenuAction) => void; close: () => void }) {
  const pick = (a: MenuAction, e: MouseEvent) => {
    close();
    // Alt held while copying asks for Markdown, as the hint on the item says.
    run(a.do === 'copy' && e.altKey ? { do: 'copy', form: 'markdown' } : a);
  };
  return (
    <>
      {entries.map((entry, i) => {
        if (entry.kind === 'separator') return <hr key={i} className="menu-separator" role="separator" />;
        if (entry.kind === 'line')
          return (
            <p key={i} className="menu-line">
              {entry.text}
            </p>
          );
        return (
          <button key={i} type="button" role="menuitem" className={entry.danger ? 'kc-menu-item danger' : 'kc-menu-item'} onClick={(e) => pick(entry.action, e)}>
            <span>{entry.label}</span>
            {entry.hint && <small>{entry.hint}</small>}
          </button>
        );
      })}
    </>
  );
}
