// The card in a backdrop that the connecting and sign-in screens share.

import type { ReactNode } from 'react';
import { openLink } from '../core/bridge';
import logoUrl from '../core/ui/korvi-logo.svg';
import { webPage } from '../core/webHost';

export function Brand() {
  return (
    <div className="auth-brand">
      <img src={logoUrl} alt="" width={28} height={28} draggable={false} /> Korvi
    </div>
  );
}

export function AuthCard({ className = '', testId, children }: { className?: string; testId?: string; children: ReactNode }) {
  return (
    <div className="auth-screen">
      <div className={`auth-card ${className}`.trim()} data-testid={testId}>
        {children}
      </div>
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
