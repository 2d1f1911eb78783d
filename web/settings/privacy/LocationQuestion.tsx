// The first-launch question about the approximate location, and the Privacy row that changes it.

import { useRef, useState } from 'react';
import { useOverlayOpen } from '../../core/overlays';
import { Switch, useFocusTrap } from '../../core/ui';
import { type SettingsHost, SettingsRow, settingTexts } from '../personal';
import { placeText } from './cities';
import { type LocationPatch, declinedLocation, locate, locationOutcome, locationTexts, pageLocation } from './location';

/** One lookup with whatever this page can ask: the shell's device position or the browser's. */
async function lookUp() {
  const { provider, source } = pageLocation();
  return locationOutcome(await locate(provider, undefined, undefined, source));
}

export function LocationQuestion({ onAnswer }: { onAnswer: (patch: LocationPatch) => void }) {
  const [busy, setBusy] = useState(false);
  const [told, setTold] = useState<{ patch: LocationPatch; message: string } | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const allow = async () => {
    setBusy(true);
    const { patch, message } = await lookUp();
    if (message) setTold({ patch, message });
    else onAnswer(patch);
  };
  return (
    <div className="modal-backdrop">
      <div ref={ref} className="modal usage-modal" role="dialog" aria-modal="true" aria-labelledby="location-ask-title" data-testid="location-ask">
        <small className="settings-eyebrow">LOCATION</small>
        <h2 id="location-ask-title">{locationTexts.title}</h2>
        <p>{locationTexts.body}</p>
        {told ? (
          <>
            <p role="status">{told.message}</p>
            <div className="modal-actions">
              <button type="button" className="primary-button" onClick={() => onAnswer(told.patch)}>
                {locationTexts.done}
              </button>
            </div>
          </>
        ) : (
          <div className="modal-actions">
            <button type="button" className="primary-button" disabled={busy} onClick={() => void allow()}>
              {locationTexts.allow}
            </button>
            <button
              className="kc-btn kc-dark"
              type="button"
              disabled={busy}
              onClick={() => {
                setBusy(true);
                onAnswer(declinedLocation());
              }}
            >
              {locationTexts.later}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

export function LocationRow({ host }: { host: SettingsHost }) {
  // The stored status is not read back (the record keeps no "waiting"): the row knows itself
  // whether it is asking.
  const [asking, setAsking] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const text = settingTexts.approx_location;
  const on = host.values.approx_location;
  const place = host.values.location_place;
  const now = on && place.city ? ` Right now: ${placeText(place)}${place.source === 'timezone' ? ' (from your time zone)' : ''}.` : '';
  const change = async (want: boolean) => {
    if (!want) {
      host.save('approx_location', false);
      host.save('location_place', {});
      host.save('location_status', 'unknown');
      return;
    }
    setMessage(null);
    setAsking(true);
    host.save('location_status', 'waiting');
    try {
      const { patch, message: said } = await lookUp();
      host.save('location_asked', true);
      host.save('location_status', patch.location_status);
      host.save('approx_location', patch.approx_location);
      host.save('location_place', patch.location_place);
      setMessage(said);
    } finally {
      setAsking(false);
    }
  };
  return (
    <SettingsRow
      title={text.title}
      detail={
        <>
          {text.detail + now}
          {message && (
            <span className="settings-hint" role="status">
              {' '}
              {message}
            </span>
          )}
        </>
      }
    >
      <Switch checked={on} label={text.title} disabled={asking} onChange={(v) => void change(v)} />
    </SettingsRow>
  );
}
