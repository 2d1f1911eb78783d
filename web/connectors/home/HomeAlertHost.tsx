// The home-alert dialog as the main screen holds it. It opens from the bell, and from a click on the
// alert's desktop notification, which the shell hands back and this re-sends inside the page as
// `korvi-open-home-alert` with the notification's data.

import { useCallback, useEffect, useState } from 'react';
import { listenNotificationActions } from '../../core/bridge';
import { HomeAlertDialog } from './HomeAlertDialog';

export const HOME_ALERT_EVENT = 'korvi-open-home-alert';

type AlertData = Record<string, unknown>;

export function useHomeAlert() {
  const [data, setData] = useState<AlertData | null>(null);
  const open = useCallback((d: AlertData) => setData({ ...d }), []);
  useEffect(
    () =>
      listenNotificationActions((action) => {
        const a = (action ?? {}) as { kind?: unknown; data?: unknown };
        if (a.kind !== 'home_alert') return;
        window.dispatchEvent(new CustomEvent(HOME_ALERT_EVENT, { detail: a.data ?? {} }));
      }),
    [],
  );
  useEffect(() => {
    const onAlert = (e: Event) => {
      const d = (e as CustomEvent<unknown>).detail;
      open(d && typeof d === 'object' ? (d as AlertData) : {});
    };
    window.addEventListener(HOME_ALERT_EVENT, onAlert);
    return () => window.removeEventListener(HOME_ALERT_EVENT, onAlert);
  }, [open]);
  const dialog = data && <HomeAlertDialog key={JSON.stringify(data)} data={data} onClose={() => setData(null)} />;
  return { open, dialog };
}

/** Opens the dialog from elsewhere in the page (the bell) as the notification's click does. */
export function openHomeAlert(data: AlertData): void {
  window.dispatchEvent(new CustomEvent(HOME_ALERT_EVENT, { detail: data }));
}

/** The dialog over the main screen; it opens itself. */
export function HomeAlertHost() {
  return useHomeAlert().dialog;
}
