// The update interface's three views, free of state: the banner, the required-update screen and
// the Updates section of Settings > About.

import { useEffect, useId, useRef, useState } from 'react';
import { Switch } from '../core/ui';
import { UPDATE_BADGE_LABEL, UPDATE_BADGE_TEXT } from './readyFlag';
import { TEXT } from './texts';

export function BannerView(props: { notes: string; blocked: string | null; onRestart: () => void; onLater: () => void }) {
  const { notes, blocked, onRestart, onLater } = props;
  const [open, setOpen] = useState(false);
  const notesId = useId();
  return (
    <div className="move-banner update-banner" role="status" aria-live="polite" data-testid="update-banner">
      <strong>{TEXT.banner}</strong>
      {notes !== '' && (
        <>
          {' '}
          <button
            type="button"
            className="link-button"
            aria-expanded={open}
            aria-controls={notesId}
            onClick={() => setOpen(!open)}
          >
            {TEXT.notesToggle}
          </button>
          {open && (
            <small className="update-notes" id={notesId}>
              {notes}
            </small>
          )}
        </>
      )}
      {blocked !== null && (
        <small className="update-wait" id="update-wait-line" data-testid="update-wait">
          {blocked}
        </small>
      )}
      <button
        type="button"
        className="primary-button"
        disabled={blocked !== null}
        aria-describedby={blocked !== null ? 'update-wait-line' : undefined}
        onClick={onRestart}
      >
        {TEXT.restart}
      </button>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={onLater}>
        {TEXT.dismiss}
      </button>
    </div>
  );
}

export function RequiredView(props: { onUpdate: () => void; onQuit?: () => void }) {
  const { onUpdate, onQuit } = props;
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <div
      className="update-required"
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="update-required-title"
      data-testid="update-required"
    >
      <div className="update-required-card">
        <h2 id="update-required-title">{TEXT.requiredTitle}</h2>
        <p>{TEXT.requiredBody}</p>
        <button ref={button} type="button" className="primary-button" onClick={onUpdate}>
          {TEXT.requiredButton}
        </button>
        {onQuit && (
          <button className="kc-btn kc-dark kc-small" type="button" onClick={onQuit}>
            {TEXT.quit}
          </button>
        )}
      </div>
    </div>
  );
}

/** A one-line notice that the restart into the update did not happen. */
export function InstallFailedLine() {
  return (
    <small className="update-failed" role="status" aria-live="polite" data-testid="update-install-failed">
      {TEXT.installFailed}
    </small>
  );
}

export function AboutView(props: {
  line: string | null;
  checking: boolean;
  canCheck: boolean;
  auto: boolean;
  /** This copy takes no updates: the switch shows off and cannot be turned on. */
  autoOff?: boolean;
  onCheck: () => void;
  onAuto: (on: boolean) => void;
  ready?: boolean;
}) {
  const { line, checking, canCheck, auto, autoOff = false, onCheck, onAuto, ready = false } = props;
  const headingId = useId();
  return (
    <section className="about-updates" aria-labelledby={headingId} data-testid="about-updates">
      <h3 id={headingId}>{TEXT.aboutHeading}</h3>
      <div className="update-row">
        <button type="button" className="kc-btn kc-dark update-check" disabled={checking || !canCheck} onClick={onCheck}>
          {TEXT.check}
          {ready && (
            <span className="update-badge" data-testid="update-badge-about" aria-label={UPDATE_BADGE_LABEL}>
              {UPDATE_BADGE_TEXT}
            </span>
          )}
        </button>
        <span className="update-line" role="status" aria-live="polite" data-testid="update-line">
          {line ?? ''}
        </span>
      </div>
      <div className="update-row">
        <label className="update-auto">
          <span>
            <strong>{TEXT.switchLabel}</strong>
            <small>{TEXT.switchHelp}</small>
          </span>
          <Switch checked={auto} onChange={onAuto} label={TEXT.switchLabel} disabled={autoOff} />
        </label>
      </div>
    </section>
  );
}
