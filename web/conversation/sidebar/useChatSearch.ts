// Chat search as the user types: one request a moment after the last keystroke (short enough that
// the hits follow the typing, long enough that a quick word is one request). A newer text cancels
// the request still out for an older one, so a slow reply never replaces a newer one nor keeps the
// backend busy with a text nobody reads.

import { useCallback, useEffect, useRef, useState } from 'react';

export const SEARCH_DELAY_MS = 60;

export interface SearchHit {
  id: string;
  title?: string;
  archived?: boolean;
  snippet?: string;
}

export type SearchResult = { state: 'none' } | { state: 'hits'; hits: SearchHit[] } | { state: 'failed' };

export function useChatSearch(search: (text: string, signal: AbortSignal) => Promise<unknown>) {
  const [text, setTextState] = useState('');
  const [result, setResult] = useState<SearchResult>({ state: 'none' });
  const [retry, setRetry] = useState(0);
  const latest = useRef('');
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    if (!text.trim()) return;
    const asked = text;
    const cancel = new AbortController();
    const t = setTimeout(() => {
      searchRef.current(asked, cancel.signal).then(
        (hits) => {
          if (latest.current === asked && !cancel.signal.aborted)
            setResult({ state: 'hits', hits: Array.isArray(hits) ? (hits as SearchHit[]) : [] });
        },
        () => {
          if (latest.current === asked && !cancel.signal.aborted) setResult({ state: 'failed' });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(t);
      cancel.abort();
    };
  }, [text, retry]);

  const setText = useCallback((next: string) => {
    latest.current = next;
    setTextState(next);
    if (!next.trim()) setResult({ state: 'none' });
  }, []);

  return { text, setText, result, searching: text.trim() !== '', retry: useCallback(() => setRetry((n) => n + 1), []) };
}
