// The strip of cloud browsers of the open chat, with the view of the shown one. Closing a browser
// that still runs stops it first; a browser whose stop failed keeps its tab and says why, since it
// may still be acting where nobody watches.

import { useState } from 'react';
import { X } from 'lucide-react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { useConfirm } from '../../core/confirm';
import { CloudBrowserView } from './CloudBrowserView';
import { type ChatTabs, shownTab } from './tabs';
import { BROWSER_TEXT as T } from './texts';

export interface CloudBrowserTabsProps {
  chat: ChatTabs;
  onSelect(id: string): void;
  onClose(id: string): void;
  onCloseAll(): void;
  onEnded(id: string): void;
}

export function CloudBrowserTabs({ chat, onSelect, onClose, onCloseAll, onEnded }: CloudBrowserTabsProps) {
  const confirm = useConfirm();
  const [error, setError] = useState('');
  const [closing, setClosing] = useState(false);
  const shown = shownTab(chat);
  if (!shown) return null;

  const close = async (ids: readonly string[]) => {
    const running = chat.tabs.filter((t) => ids.includes(t.id) && !t.ended);
    if (running.length > 0 && !(await confirm({ ...T.stopAsk, danger: true }))) return;
    setClosing(true);
    setError('');
    const results = await Promise.all(
      running.map((t) =>
        api.cloudBrowserControl(t.id, 'stop').then(
          () => null,
          (err: unknown) => ({ id: t.id, err }),
        ),
      ),
    );
    setClosing(false);
    const failed = results.filter((r) => r !== null);
    const closable = ids.filter((id) => !failed.some((f) => f.id === id));
    if (closable.length === chat.tabs.length && failed.length === 0) onCloseAll();
    else for (const id of closable) onClose(id);
    if (failed.length > 0) setError(errorText(failed[0].err, T.failed));
  };

  return (
    <div className="cb-tabs" data-testid="cloud-browser-tabs">
      <div className="cb-tab-strip" role="tablist" aria-label={T.tabsName}>
        {chat.tabs.map((t, i) => (
          <span key={t.id} className={t.id === shown.id ? 'cb-tab active' : 'cb-tab'}>
            <button className="kc-plain" type="button" role="tab" aria-selected={t.id === shown.id} onClick={() => onSelect(t.id)}>
              {T.tab(i + 1, t.ended)}
            </button>
            <button type="button" className="icon-btn" aria-label={T.closeTab(i + 1)} title={T.closeTab(i + 1)} disabled={closing} onClick={() => void close([t.id])}>
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
        {chat.tabs.length > 1 && (
          <button type="button" className="link-btn" disabled={closing} onClick={() => void close(chat.tabs.map((t) => t.id))}>
            {T.closeAll}
          </button>
        )}
      </div>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      <CloudBrowserView key={shown.id} taskId={shown.id} onEnded={() => onEnded(shown.id)} onClose={() => void close([shown.id])} />
    </div>
  );
}
