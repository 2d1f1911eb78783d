// What every home card does with its view: load it once, keep the last one through later failures
// (a card whose first load fails is not drawn), and show each failure as one line.

import { useCallback, useEffect, useRef, useState } from 'react';
import { plainError } from '../kit/notices';

export function useCardView<T>(load: () => Promise<T>) {
  const [view, setView] = useState<T | null>(null);
  const [error, setError] = useState('');
  const shown = useRef(false);
  const reload = useCallback(async (): Promise<T | null> => {
    try {
      const v = await load();
      shown.current = true;
      setView(v);
      return v;
    } catch (err) {
      if (shown.current) setError(plainError(err));
      return null;
    }
  }, [load]);
  useEffect(() => void reload(), [reload]);
  const act = useCallback(async (action: () => Promise<void>) => {
    setError('');
    try {
      await action();
    } catch (err) {
      setError(plainError(err));
    }
  }, []);
  return { view, setView, error, setError, reload, act };
}
