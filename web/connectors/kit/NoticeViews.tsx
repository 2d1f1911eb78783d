// The page's toast for notices from any connector card, and the one-card notice line.

import { type ReactNode, useCallback, useEffect, useState } from 'react';
import { NOTICE_EVENT, type Notice } from './notices';

export const TOAST_MS = 8000;

export function ConnectorToast() {
  const [notice, setNotice] = useState<Notice | null>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onNotice = (e: Event) => {
      const d = (e as CustomEvent<Notice>).detail;
      if (!d || typeof d.line !== 'string') return;
      setNotice({ line: d.line, bad: Boolean(d.bad) });
      clearTimeout(timer);
      timer = setTimeout(() => setNotice(null), TOAST_MS);
    };
    window.addEventListener(NOTICE_EVENT, onNotice);
    return () => {
      window.removeEventListener(NOTICE_EVENT, onNotice);
      clearTimeout(timer);
    };
  }, []);
  if (!notice) return null;
  return (
    <div className={notice.bad ? 'connector-toast bad' : 'connector-toast'} role={notice.bad ? 'alert' : 'status'}>
      {notice.line}
    </div>
  );
}

export function useInlineNotice(): { node: ReactNode; say: (t: string) => void; sayBad: (t: string) => void; clear: () => void } {
  const [state, setState] = useState<Notice>({ line: '', bad: false });
  const say = useCallback((line: string) => setState({ line, bad: false }), []);
  const sayBad = useCallback((line: string) => setState({ line, bad: true }), []);
  const clear = useCallback(() => setState({ line: '', bad: false }), []);
  const node = state.line ? (
    <p className={state.bad ? 'connector-detail bad' : 'connector-detail muted'} role={state.bad ? 'alert' : 'status'}>
      {state.line}
    </p>
  ) : null;
  return { node, say, sayBad, clear };
}
