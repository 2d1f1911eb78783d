// The AI-services notice above the mode bar, until the user said OK to its current version.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { AiNoticeFinePrint } from '../AuthCard';
import { acceptNotice, acceptsAtOnce, NOTICE_NEEDED_EVENT, readNotice, takeNoticeSeenAtSignIn, type AiNoticeState } from './consent';

export const SAVE_FAILED = "Couldn't save that. Try again.";

/** Reads the notice, accepts the version seen at sign-in, and answers what the line shows. */
export function useAiNotice(active: boolean): { notice: AiNoticeState | null; failed: boolean; accept: () => void } {
  const [notice, setNotice] = useState<AiNoticeState | null>(null);
  const [failed, setFailed] = useState(false);
  const seen = useRef<number | null | undefined>(undefined);
  const alive = useRef(true);

  const read = useCallback(async (): Promise<void> => {
    let next: AiNoticeState | null = null;
    try {
      next = readNotice(await api.aiConsent());
    } catch {
      next = null;
    }
    if (!alive.current) return;
    // The sign-in mark is consumed by the first read, whatever it finds.
    if (seen.current === undefined) seen.current = takeNoticeSeenAtSignIn();
    if (next && acceptsAtOnce(next, seen.current)) {
      const result = await acceptNotice(next.version);
      if (!alive.current) return;
      if (result === 'ok') return setNotice(null);
      if (result === 'changed') {
        seen.current = null;
        return void read();
      }
    }
    setNotice(next && next.needed ? next : null);
  }, []);

  useEffect(() => {
    alive.current = true;
    if (!active) return;
    void read();
    const again = () => void read();
    window.addEventListener(NOTICE_NEEDED_EVENT, again);
    return () => {
      alive.current = false;
      window.removeEventListener(NOTICE_NEEDED_EVENT, again);
    };
  }, [active, read]);

  const accept = useCallback(() => {
    if (!notice) return;
    setFailed(false);
    void acceptNotice(notice.version).then((result) => {
      if (!alive.current) return;
      if (result === 'ok') setNotice(null);
      else if (result === 'changed') void read();
      else setFailed(true);
    });
  }, [notice, read]);

  return { notice, failed, accept };
}

export function AiNoticeLine({ active }: { active: boolean }) {
  const { notice, failed, accept } = useAiNotice(active);
  if (!active || !notice) return null;
  return (
    <div className="ai-notice-line" data-testid="ai-notice-line">
      <AiNoticeFinePrint testId="ai-notice-text" />
      {failed && (
        <span className="ai-notice-error" role="alert">
          {SAVE_FAILED}
        </span>
      )}
      <button type="button" className="primary small" onClick={accept}>
        OK
      </button>
    </div>
  );
}
