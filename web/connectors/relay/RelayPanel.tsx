// The Phone and web tab of Settings: whether the phone and the web may send tasks to this computer,
// what it is called there, and which computers of the account are paired.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Monitor } from 'lucide-react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { useConfirm } from '../../core/confirm';
import { countsLine, lastSeenText, relayStateLine, type RelayDevice, type RelayStatus } from './relayText';
import { relayTexts as T } from './texts';
import './relay.css';

export const RELAY_REFRESH_MS = 15_000;
const NAME_MAX = 60;

const devicesOf = (reply: unknown): RelayDevice[] => {
  const list = (reply as { devices?: unknown } | null)?.devices;
  return Array.isArray(list) ? (list as RelayDevice[]) : [];
};

export function RelayPanel() {
  const confirm = useConfirm();
  const [status, setStatus] = useState<RelayStatus | null>(null);
  const [devices, setDevices] = useState<RelayDevice[]>([]);
  const [message, setMessage] = useState('');
  const [name, setName] = useState('');
  // While the user is in the name box, or has typed there and not yet left it, the refresh must
  // not put the stored name back over what they are typing.
  const nameBusy = useRef(false);
  // Bumped by every change the user makes, so a refresh that started before it cannot undo it.
  const changeSeq = useRef(0);
  const alive = useRef(true);

  const takeStatus = useCallback((s: RelayStatus) => {
    setStatus(s);
    if (!nameBusy.current) setName(s.name ?? '');
  }, []);

  const reload = useCallback(() => {
    const seq = changeSeq.current;
    api.relayStatus().then(
      (s) => {
        if (alive.current && seq === changeSeq.current) takeStatus(s as RelayStatus);
      },
      (err: unknown) => {
        if (alive.current) setMessage(errorText(err));
      },
    );
    api.relayDevices().then(
      (r) => {
        if (alive.current) setDevices(devicesOf(r));
      },
      () => {},
    );
  }, [takeStatus]);

  useEffect(() => {
    alive.current = true;
    reload();
    const timer = window.setInterval(reload, RELAY_REFRESH_MS);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
    };
  }, [reload]);

  const change = async (send: () => Promise<unknown>, after?: string) => {
    changeSeq.current += 1;
    try {
      const s = (await send()) as RelayStatus;
      if (!alive.current) return;
      takeStatus(s);
      setMessage(after ?? '');
      reload();
    } catch (err) {
      if (alive.current) setMessage(errorText(err));
    }
  };

  const onSwitch = async (on: boolean) => {
    if (on && !status?.intro_seen) {
      const yes = await confirm({ title: T.consentTitle, body: T.consentParagraphs.join('\n\n'), confirmLabel: T.consentConfirm });
      if (!yes) return;
    }
    await change(() => api.relaySettings({ enabled: on }));
  };

  const onNameBlur = async () => {
    const trimmed = name.trim();
    if (!trimmed || trimmed === status?.name) {
      nameBusy.current = false;
      setName(status?.name ?? '');
      return;
    }
    changeSeq.current += 1;
    try {
      const s = (await api.relaySettings({ name: trimmed })) as RelayStatus;
      nameBusy.current = false;
      if (alive.current) takeStatus(s);
    } catch (err) {
      // The typed name stays in the box, so nothing is lost; leaving the box again retries.
      if (alive.current) setMessage(errorText(err));
    }
  };

  const remove = async (d: RelayDevice) => {
    const yes = await confirm({ title: T.removeTitle(d.name), body: T.removeBody, confirmLabel: T.removeConfirm, danger: true });
    if (!yes) return;
    try {
      await api.relayRevoke(d.id);
    } catch (err) {
      if (alive.current) setMessage(errorText(err));
    }
    reload();
  };

  if (!status)
    return (
      <section className="phone-panel" aria-label={T.panelLabel}>
        <p className="settings-copy" aria-busy={!message}>
          {message || T.loading}
        </p>
      </section>
    );

  const enabled = !!status.enabled;
  return (
    <section className="phone-panel" aria-label={T.panelLabel}>
      <p className="settings-copy">{T.intro}</p>
      <label className="phone-switch">
        <input className="kc-check" type="checkbox" data-testid="relay-switch" checked={enabled} onChange={(e) => void onSwitch(e.currentTarget.checked)} />
        {T.switchLabel}
      </label>
      <p className="phone-state" data-testid="relay-state">
        {relayStateLine(status)}
      </p>
      <label className="phone-name" htmlFor="relay-name">
        {T.nameLabel}
      </label>
      <input
        id="relay-name"
        className="field web-input"
        maxLength={NAME_MAX}
        value={name}
        onFocus={() => {
          nameBusy.current = true;
        }}
        onChange={(e) => {
          nameBusy.current = true;
          setName(e.currentTarget.value);
        }}
        onBlur={() => void onNameBlur()}
      />
      <p className="phone-counts" data-testid="relay-counts">
        {countsLine(status)}
      </p>
      <label className="phone-switch">
        <input
          className="kc-check"
          type="checkbox"
          data-testid="relay-stay"
          checked={!!status.stay_reachable}
          disabled={!enabled}
          onChange={(e) => void change(() => api.relaySettings({ stay_reachable: e.currentTarget.checked }))}
        />
        {T.stayLabel}
      </label>
      <p className="phone-note">{T.stayNote}</p>
      <button type="button" className="link-button danger" data-testid="relay-stop" onClick={() => void change(() => api.relayStopAll(), T.afterStop)}>
        {T.stop}
      </button>
      {message && (
        <p className="scan-note" role="status">
          {message}
        </p>
      )}
      <h4 className="phone-devices-heading">
        <Monitor size={14} aria-hidden="true" />
        {T.devicesHeading}
      </h4>
      {devices.length === 0 ? (
        <p className="phone-note">{enabled ? T.noDevicesOn : T.notSignedIn}</p>
      ) : (
        <ul className="phone-devices">
          {devices.map((d) => (
            <li key={d.id} data-testid="relay-device">
              <strong>{d.name}</strong>
              <small>
                {lastSeenText(d)}
                {d.accepting === false && T.accessOff}
              </small>
              <button type="button" className="link-button danger" onClick={() => void remove(d)}>
                {T.remove}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
