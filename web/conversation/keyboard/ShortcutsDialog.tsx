// The list of the main screen's keys, shown with Ctrl+/ so the shortcuts can be found without hunting through menus.

import { useEffect, useState } from 'react';
import { Dialog } from '../../core/ui';
import { SHORTCUTS_TEXT } from '../texts';
import { SHOW_SHORTCUTS_EVENT } from './useShortcuts';
import './keyboard.css';

export function ShortcutsDialog() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const show = () => setOpen(true);
    window.addEventListener(SHOW_SHORTCUTS_EVENT, show);
    return () => window.removeEventListener(SHOW_SHORTCUTS_EVENT, show);
  }, []);
  if (!open) return null;
  return (
    <Dialog title={SHORTCUTS_TEXT.title} size="small" testId="shortcuts-dialog" onClose={() => setOpen(false)}>
      <dl className="shortcut-list">
        {SHORTCUTS_TEXT.rows.map(([what, keys]) => (
          <div key={what} className="shortcut-row">
            <dt>{what}</dt>
            <dd>
              <kbd>{keys}</kbd>
            </dd>
          </div>
        ))}
      </dl>
    </Dialog>
  );
}
