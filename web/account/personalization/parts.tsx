// Small pieces of the Personalization tab: the labelled checkbox row, the segmented level choice,
// the loading skeleton and the question asked before Korvi may hear the user's tone of voice.

import { useId, useRef } from 'react';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { Segmented, useFocusTrap } from '../../core/ui';
import { CONSENT_TEXT as C, LEVELS } from './texts';

export function PersonalToggle(props: { checked: boolean; onChange: (checked: boolean) => void; title: string; detail?: string; disabled?: boolean }) {
  const detailId = useId();
  return (
    <label className="personal-toggle">
      <input
        className="kc-check"
        type="checkbox"
        checked={props.checked}
        disabled={props.disabled}
        aria-describedby={props.detail ? detailId : undefined}
        onChange={(e) => props.onChange(e.currentTarget.checked)}
      />
      <span>
        <strong>{props.title}</strong>
        {props.detail && <small id={detailId}>{props.detail}</small>}
      </span>
    </label>
  );
}

const LEVEL_OPTIONS = LEVELS.map(([value, label]) => ({ value, label }));

export function LevelChoice({ label, value, onChange }: { label: string; value: string; onChange: (level: string) => void }) {
  return (
    <div className="personal-level">
      <span>{label}</span>
      <Segmented label={label} value={value} options={LEVEL_OPTIONS} onChange={onChange} />
    </div>
  );
}

// Four groups of 3, 2, 6 and 2 lines, each under a title line, while the record loads.
export function PersonalSkeleton({ label }: { label: string }) {
  return (
    <div className="personalization list-skeleton" aria-busy="true" aria-label={label}>
      {[3, 2, 6, 2].map((lines, g) => (
        <div key={g} className="skeleton-group">
          <span className="skeleton-line skeleton-title" />
          {Array.from({ length: lines }, (_, i) => (
            <span key={i} className="skeleton-line" />
          ))}
        </div>
      ))}
    </div>
  );
}

export function ToneConsentDialog({ onClose, onConsent }: { onClose: () => void; onConsent: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal tone-consent" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{C.title}</h2>
        <ul>
          <li>
            While Talk is on, Korvi listens to <strong>how</strong> you say things — laughing, a raised voice, crying, screaming, sighing — not just the
            words.
          </li>
          <li>
            The sound is analyzed <strong>on this computer</strong> by a built-in model. It isn't sent to any service.
          </li>
          <li>
            Nothing is recorded or stored: each bit of audio is dropped as soon as it's been checked. Only a label like "laughing" is kept with your message.
          </li>
          <li>You can turn this off any time in Personalization.</li>
        </ul>
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            {C.notNow}
          </button>
          <button
            type="button"
            className="primary-button"
            onClick={() => {
              onClose();
              onConsent();
            }}
          >
            {C.turnOn}
          </button>
        </div>
      </div>
    </div>
  );
}
