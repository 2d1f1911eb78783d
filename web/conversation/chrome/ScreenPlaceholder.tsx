// A screen this version reaches but does not have yet: the entry that opens it is in place, and
// this says which screen it is instead of doing nothing.

import { useRef } from 'react';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';

export function ScreenPlaceholder({ name, onClose }: { name: string; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal screen-placeholder" role="dialog" aria-modal="true" aria-label={name} data-testid="screen-placeholder">
        <h2>{name}</h2>
        <p>{name} isn't in this version of Korvi yet. It's on its way.</p>
        <div className="modal-actions">
          <button type="button" className="primary-button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
