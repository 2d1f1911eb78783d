// The frame the project dialogs share: a modal counted as an open overlay, closed by its backdrop,
// its close button or the page's request to close overlays.

import { X } from 'lucide-react';
import { type ReactNode, useEffect, useRef } from 'react';
import { CLOSE_OVERLAYS_EVENT, dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { PROJECT_TEXT } from './texts';
import './projects.css';

export interface ProjectDialogProps {
  projectId: string;
  projectName: string;
  onClose: () => void;
}

export function ProjectDialog({ className, label, onClose, children }: { className: string; label?: string; onClose: () => void; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  useEffect(() => {
    window.addEventListener(CLOSE_OVERLAYS_EVENT, onClose);
    return () => window.removeEventListener(CLOSE_OVERLAYS_EVENT, onClose);
  }, [onClose]);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className={className} role="dialog" aria-modal="true" aria-label={label}>
        <button type="button" className="close icon-btn" aria-label={PROJECT_TEXT.close} title={PROJECT_TEXT.close} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        {children}
      </div>
    </div>
  );
}

/** The footer of the connection dialogs: the last message, Close, and any further buttons. */
export function ProjectFooter({ message, onClose, children }: { message: string; onClose: () => void; children?: ReactNode }) {
  return (
    <div className="modal-actions">
      <p className="pg-message" role="status">
        {message}
      </p>
      <button className="kc-btn kc-dark" type="button" onClick={onClose}>
        {PROJECT_TEXT.close}
      </button>
      {children}
    </div>
  );
}

/** Saves run one after another, so a reply never lands on top of a change made after it was sent. */
export function serialSaves() {
  let tail: Promise<unknown> = Promise.resolve();
  let pending = 0;
  return <T,>(work: () => Promise<T>): Promise<{ ok: true; value: T; last: boolean } | { ok: false; error: unknown; last: boolean }> => {
    pending += 1;
    const done = tail.then(work).then(
      (value) => ({ ok: true as const, value, last: --pending === 0 }),
      (error: unknown) => ({ ok: false as const, error, last: --pending === 0 }),
    );
    tail = done;
    return done;
  };
}
