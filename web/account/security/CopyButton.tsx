// Copies a text and says "Copied" for two seconds; a failed copy stays quiet.

import { useEffect, useRef, useState } from 'react';
import { copyText } from '../../core/bridge';

export const COPIED_MS = 2_000;

/** The copied state on its own, for buttons drawn elsewhere. */
export function useCopied(): [boolean, (text: string) => Promise<void>] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async (text: string) => {
    if (!(await copyText(text).catch(() => false))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return [copied, copy];
}

export function CopyButton({ text, label, className = 'secondary-button' }: { text: string; label: string; className?: string }) {
  const [copied, copy] = useCopied();
  return (
    <>
      <button type="button" className={`kc-btn ${className}`} onClick={() => void copy(text)}>
        {copied ? 'Copied' : label}
      </button>
      <span className="sr-only" role="status">
        {copied ? 'Copied' : ''}
      </span>
    </>
  );
}
