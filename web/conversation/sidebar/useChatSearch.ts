// Chat search as the user types: one request 220 ms after the last keystroke; an answer for an
// older text is dropped so a slow reply never replaces a newer one.

import { useCallback, useEffect, useRef, useState } from 'react';

export const SEARCH_DELAY_MS = 220;

export interface SearchHit {
  id: string;
  title?: string;
  archived?: boolean;
  snippet?: string;
}

export type SearchResult = { state: 'none' } | { state: 'hits'; hits: SearchHit[] } | { state: 'failed' };

export function useChatSearch(search: (text: string) => Promise<unknown>) {
  const [text, setTextState] = useState('');
  const [result, setResult] = useState<SearchResult>({ state: 'none' });
  const [retry, setRetry] = useState(0);
  const latest = useRef('');
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    if (!text.trim()) return;
    const asked = text;
    const t = setTimeout(() => {
      searchRef.current(asked).then(
        (hits) => {
          if (latest.current === asked) setResult({ state: 'hits', hits: Array.isArray(hits) ? (hits as SearchHit[]) : [] });
        },
        () => {
          if (latest.current === asked) setResult({ state: 'failed' });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text, retry]);

  const setText = useCallback((next: string) => {
    latest.current = next;
    setTextState(next);
    if (!next.trim()) setResult({ state: 'none' });
  }, []);

  return { text, setText, result, searching: text.trim() !== '', retry: useCallback(() => setRetry((n) => n + 1), []) };
}
