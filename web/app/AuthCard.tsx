// The card in a backdrop that the connecting and sign-in screens share.

import type { ReactNode } from 'react';
import logoUrl from '../core/ui/korvi-logo.svg';
import './auth.css';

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
