// The kit's dialog: a head with the title and a Close button, a body that scrolls inside the window,
// and a footer of actions. It never grows past the window, so its Close button and its actions
// always stay in reach however long the content is.

import { X } from 'lucide-react';
import { useId, useRef, type ReactNode } from 'react';
import { dismissProps, useOverlayOpen } from '../overlays';
import { IconButton } from './controls';
import { useFocusTrap } from './focusTrap';

export interface DialogProps {
  title: ReactNode;
  /** The dialog's accessible name when the title is not plain text. */
  label?: string;
  onClose: () => void;
  children: ReactNode;
  /** Buttons at the foot, in reading order. */
  footer?: ReactNode;
  /** A small line above the title, such as the area the dialog belongs to. */
  eyebrow?: ReactNode;
  size?: 'small' | 'wide';
  className?: string;
  testId?: string;
  closeLabel?: string;
}

export function Dialog(props: DialogProps) {
  const { title, label, onClose, children, footer, eyebrow, size, className, testId, closeLabel = 'Close' } = props;
  const ref = useRef<HTMLDivElement>(null);
  const headingId = useId();
  useOverlayOpen(true);
  useFocusTrap(ref, { focusFirst: true });
  const classes = ['modal', 'kc-dialog', size && `kc-dialog-${size}`, className].filter(Boolean).join(' ');
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div
        ref={ref}
        className={classes}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        aria-labelledby={label ? undefined : headingId}
        data-testid={testId}
      >
        <div className="kc-dialog-head">
          <div className="kc-dialog-titles">
            {eyebrow && <small className="kc-label">{eyebrow}</small>}
            <h2 id={headingId}>{title}</h2>
          </div>
          <IconButton label={closeLabel} className="kc-dialog-close" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </IconButton>
        </div>
        <div className="kc-dialog-body">{children}</div>
        {footer && <div className="kc-dialog-foot modal-actions">{footer}</div>}
      </div>
    </div>
  );
}
