// The undo toast after archiving: it names what was archived and offers Undo for 8 seconds.

import { useCallback, useEffect, useRef, useState } from 'react';

export const UNDO_MS = 8000;

export interface UndoToast {
  ids: string[];
  text: string;
}

export const archivedText = (n: number) => (n === 1 ? 'Chat archived.' : `${n} chats archived.`);

export function useUndoToast() {
  const [toast, setToast] = useState<UndoToast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const clear = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setToast(null);
  }, []);
  const show = useCallback((ids: string[]) => {
    if (timer.current) clearTimeout(timer.current);
    setToast({ ids, text: archivedText(ids.length) });
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast(null);
    }, UNDO_MS);
  }, []);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return { toast, show, clear };
}
