// What a home alert was about, opened from its notification: the alert itself with its camera
// picture, or today's summary while away mode runs.

import { ShieldCheck, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { plainError } from '../kit/notices';
import { shortWhen } from './homeText';
import { CameraMedia } from './NestCard';
import { HOME_TEXT } from './texts';

interface Alert {
  text?: string;
  at?: string;
  device?: string;
  camera?: string | null;
  event_id?: string | null;
}

export function HomeAlertDialog({ data, onClose }: { data: Record<string, unknown>; onClose: () => void }) {
  const alertId = data.away === 'alert' && typeof data.alert_id === 'string' && data.alert_id ? data.alert_id : null;
  const [alert, setAlert] = useState<Alert | null>(null);
  const [summary, setSummary] = useState('');
  const [error, setError] = useState('');
  const [picture, setPicture] = useState('');
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);

  useEffect(() => {
    let live = true;
    const load = async () => {
      if (alertId) {
        const a = (await api.homeAwayAlert(alertId)) as Alert;
        if (live) setAlert(a);
      } else {
        const r = (await api.homeAway()) as { active?: boolean; summary_today?: string } | null;
        if (live) setSummary(r?.summary_today || (r?.active ? HOME_TEXT.nothingToday : HOME_TEXT.awayEnded));
      }
    };
    load().catch((err) => live && setError(plainError(err)));
    return () => {
      live = false;
    };
  }, [alertId]);

  const showPicture = async () => {
    if (!alert?.camera || !alert.event_id) return;
    try {
      const r = (await api.nestEventImage(alert.camera, alert.event_id)) as { url?: unknown } | null;
      if (typeof r?.url === 'string') setPicture(r.url);
    } catch (err) {
      setError(plainError(err));
    }
  };

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal home-alert-modal" role="dialog" aria-modal="true" aria-label={HOME_TEXT.alertEyebrow}>
        <button type="button" className="close icon-btn" aria-label={HOME_TEXT.close} title={HOME_TEXT.close} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
        <small className="settings-eyebrow">{HOME_TEXT.alertEyebrow}</small>
        {alert && (
          <>
            <h2>{alert.text}</h2>
            <p className="muted">
              {shortWhen(alert.at)} · {alert.device}
            </p>
            {alert.camera && alert.event_id && !picture && (
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void showPicture()}>
                {HOME_TEXT.showCamera}
              </button>
            )}
            {picture && <CameraMedia url={picture} />}
          </>
        )}
        {!alertId && summary && (
          <>
            <h2>{HOME_TEXT.today}</h2>
            <p>{summary}</p>
          </>
        )}
        {error && (
          <p className="connector-detail bad" role="alert">
            {error}
          </p>
        )}
        <p className="muted">
          <ShieldCheck size={14} aria-hidden="true" />
          {HOME_TEXT.alertNote}
        </p>
      </div>
    </div>
  );
}
