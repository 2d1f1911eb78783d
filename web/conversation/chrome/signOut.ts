// Signing out while Korvi is answering or running a task cuts that work off here, so the user is
// asked first and told what is going on.

import type { ConfirmRequest } from '../../core/confirm';

export function signOutConfirm(s: { replying: boolean; runningTask: string | null }): ConfirmRequest | null {
  const doing = s.replying ? 'Korvi is answering' : s.runningTask !== null ? `Korvi is working on “${s.runningTask || 'a task'}”` : null;
  if (!doing) return null;
  return {
    title: 'Sign out now?',
    body: `${doing}. Sign out anyway?`,
    confirmLabel: 'Sign out',
    danger: true,
  };
}
