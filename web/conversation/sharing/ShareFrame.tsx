// What the two share dialogs have in common: the modal frame with its heading and the link's expiry.

import { X } from 'lucide-react';
import { type ReactNode, useRef } from 'react';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';

export type Expiry = null | 7 | 30;

export function ExpiryChoice({ value, onChange }: { value: Expiry; onChange: (e: Expiry) => void }) {
  return (
    <label className="share-option">
      Link expires{' '}
      <select className="field" value={String(value)} onChange={(e) => onChange(e.currentTarget.value === 'null' ? null : (Number(e.currentTarget.value) as 7 | 30))}>
        <option value="null">Never</option>
        <option value="7">7 days</option>
        <option value="30">30 days</option>
      </select>
    </label>
  );
}

export function ShareFrame({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal share-dialog" role="dialog" aria-modal="true" aria-label={title}>
        <header className="share-head">
          <h2>{title}</h2>
          <button type="button" className="icon-btn" aria-label="Close" onClick={onClose}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
