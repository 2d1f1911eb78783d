import { useCallback, useRef, useState } from 'react';

/**
 * State that async work can read at any moment: the ref always holds the newest value, and every
 * change also renders. Long-running loads and sends read the ref after each await.
 */
export function useRefState<T>(init: () => T) {
  const [state, setState] = useState<T>(init);
  const ref = useRef<T>(state);
  const set = useCallback((next: T | ((current: T) => T)) => {
    ref.current = typeof next === 'function' ? (next as (current: T) => T)(ref.current) : next;
    setState(ref.current);
  }, []);
  return [state, ref, set] as const;
}
