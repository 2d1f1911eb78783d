// The dialog before the first Talk (and again whenever the notice changes): who hears the voice,
// and what not to say out loud.

import { Mic } from 'lucide-react';
import { useEffect, useId, useRef, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { openLink } from '../../core/bridge';
import { dismissProps, isComputerControl, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { webPage } from '../../core/webHost';
import { acceptNotice, NOTICE_DIALOG, noticeText, softenProviderNames } from '../settings';
import './panel.css';

export interface TalkNoticeDialogProps {
  /** "I understand": the notice's version is already stored when this runs; start Talk here. */
  onAccept: () => void;
  /** "Not now", Escape or a press beside the dialog; nothing is stored. */
  onClose: () => void;
  /** Where the accepted version is kept; the page's web storage by default. */
  storage?: Storage | null;
}

export function TalkNoticeDialog({ onAccept, onClose, storage }: TalkNoticeDialogProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const answered = useRef(false);
  const titleId = useId();
  const bodyId = useId();
  useOverlayOpen(true);
  useFocusTrap(dialogRef, { focusFirst: true });

  // One answer per showing: a double press must not start Talk twice.
  const answer = (accepted: boolean) => {
    if (answered.current) return;
    answered.current = true;
    if (accepted) {
      acceptNotice(storage);
      onAccept();
    } else {
      onClose();
    }
  };
  const answerRef = useRef(answer);
  answerRef.current = answer;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // While the assistant drives the computer, Escape belongs to pausing that session.
      if (e.key !== 'Escape' || isComputerControl()) return;
      e.preventDefault();
      e.stopPropagation();
      answerRef.current(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const privacy = webPage(NOTICE_DIALOG.privacyPath);
  const openPrivacy = (e: MouseEvent) => {
    e.preventDefault();
    void openLink(privacy);
  };

  return createPortal(
    <div className="modal-backdrop" {...dismissProps(() => answer(false))}>
      <div
        ref={dialogRef}
        className="modal talk-notice-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        data-testid="talk-notice-dialog"
      >
        <p className="talk-notice-eyebrow kc-label">
          <Mic size={14} aria-hidden="true" /> {NOTICE_DIALOG.eyebrow}
        </p>
        <h2 id={titleId} className="confirm-title">
          {NOTICE_DIALOG.title}
        </h2>
        <p id={bodyId} className="confirm-body">
          {softenProviderNames(noticeText())}
        </p>
        <p className="talk-notice-more">
          <a href={privacy} aria-label={NOTICE_DIALOG.learnMoreLabel} title={NOTICE_DIALOG.learnMoreLabel} onClick={openPrivacy}>
            {NOTICE_DIALOG.learnMore}
          </a>
        </p>
        <div className="modal-actions">
          <button type="button" className="web-button cancel-button" onClick={() => answer(false)}>
            {NOTICE_DIALOG.dismiss}
          </button>
          <button type="button" className="primary-button" data-autofocus onClick={() => answer(true)}>
            {NOTICE_DIALOG.accept}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
