// The notice shown in place of a pack that can't be used: switched off, not set up, signed out or
// offline, with the one action that helps.

import { Plug, RefreshCw, Settings, TriangleAlert } from 'lucide-react';
import { packNotice } from '../notice';
import type { Pack } from '../types';
import { PACK_TEXTS } from '../texts';

export function PackOffNotice({ pack, onSettings, onRetry }: { pack: Pack | null | undefined; onSettings: () => void; onRetry: () => void }) {
  const notice = packNotice(pack);
  if (!notice) return null;
  const Icon = notice.action === 'retry' ? TriangleAlert : Plug;
  return (
    <div className="pack-off" role="status">
      <Icon size={26} aria-hidden="true" />
      <h2>{notice.title}</h2>
      {notice.body && <p>{notice.body}</p>}
      <div className="pack-off-actions">
        {notice.action === 'settings' && (
          <button type="button" className="primary-button" onClick={onSettings}>
            <Settings size={14} aria-hidden="true" /> {PACK_TEXTS.openSettings}
          </button>
        )}
        {notice.action === 'retry' && (
          <button type="button" className="secondary-button" onClick={onRetry}>
            <RefreshCw size={14} aria-hidden="true" /> {PACK_TEXTS.tryAgain}
          </button>
        )}
      </div>
    </div>
  );
}
