// The AI-services notice above the mode bar, until the user said OK to its current version, and the
// fine print it shares with the sign-in screen.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { webPage } from '../../core/webHost';
import { acceptNotice, acceptsAtOnce, NOTICE_NEEDED_EVENT, readNotice, takeNoticeSeenAtSignIn, type AiNoticeState } from './consent';

export const SAVE_FAILED = "Couldn't save that. Try again.";

/** Reads the notice, accepts the version seen at sign-in, and answers what the line shows. */
export function useAiNotice(active: boolean): { notice: AiNoticeState | null; failed: boolean; accept: () => void } {
  const [notice, setNotice] = useState<AiNoticeState | null>(null);
  const [failed, setFailed] = useState(false);
  const seen = useRef<number | null | undefined>(undefined);
  const reread = useRef<() => void>(() => {});

  useEffect(() => {
    if (!active) return;
    // Each run of the effect owns its reads; answers arriving after it ended are dropped.
    let stopped = false;
    const read = async (): Promise<void> => {
      let next: AiNoticeState | null = null;
      try {
        next = readNotice(await api.aiConsent());
      } catch {
        next = null;
      }
      if (stopped) return;
      // The sign-in mark is consumed by the first read, whatever it finds.
      if (seen.current === undefined) seen.current = takeNoticeSeenAtSignIn();
      if (next && acceptsAtOnce(next, seen.current)) {
        // Only once: should the text change meanwhile, the newer one waits for the user.
        seen.current = null;
        const result = await acceptNotice(next.version);
        if (stopped) return;
        if (result === 'ok') return setNotice(null);
        if (result === 'changed') return void read();
      }
      setFailed(false);
      setNotice(next && next.needed ? next : null);
    };
    reread.current = () => void read();
    void read();
    const again = () => void read();
    window.addEventListener(NOTICE_NEEDED_EVENT, again);
    return () => {
      stopped = true;
      reread.current = () => {};
      window.removeEventListener(NOTICE_NEEDED_EVENT, again);
    };
  }, [active]);

  const accept = useCallback(() => {
    if (!notice) return;
    setFailed(false);
    void acceptNotice(notice.version).then((result) => {
      if (result === 'ok') setNotice(null);
      else if (result === 'changed') reread.current();
      else setFailed(true);
    });
  }, [notice]);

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
      <button type="button" className="kc-btn kc-steel kc-small" onClick={accept}>
        OK
      </button>
    </div>
  );
}

/** The AI-services fine print; its links open in the user's browser. */
export function AiNoticeFinePrint({ testId }: { testId: string }) {
  const open = (path: string) => (e: { preventDefault(): void }) => {
    e.preventDefault();
    void openLink(webPage(path));
  };
  return (
    <p className="auth-fine ai-notice" data-testid={testId}>
      Korvi sends your messages, files and voice to AI services such as Anthropic, OpenAI, Google, xAI and Inworld to answer
      you. By continuing you agree to this and to the{' '}
      <a href={webPage('/terms')} onClick={open('/terms')}>
        Terms
      </a>{' '}
      and{' '}
      <a href={webPage('/privacy')} onClick={open('/privacy')}>
        Privacy Policy
      </a>
      .
    </p>
  );
}
