// "Copied" on a copy button for a moment after a copy.

import { useEffect, useRef, useState } from 'react';

export const COPIED_MS = 1400;

/** Whether the label reads "Copied" now, and the call that starts its moment. */
export function useCopied(): [boolean, () => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(timer.current ?? undefined), []);
  return [
    copied,
    () => {
      setCopied(true);
      clearTimeout(timer.current ?? undefined);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    },
  ];
}
