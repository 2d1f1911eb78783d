// What the chat column shows when the chat is empty (the welcome panel) and while Korvi is paused
// mid-action on the user's screen.

import { useRef } from 'react';
import { Pause, Play, Square } from 'lucide-react';
import { useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import korviLogo from '../../core/ui/korvi-logo.svg';

export const SUGGESTIONS: readonly { label: string; prompt: string }[] = [
  { label: 'Plan my week', prompt: "Help me plan my week. Here's what I need to get done: " },
  { label: 'Summarize a document', prompt: 'Summarize the attached document in plain language and list anything I need to act on.' },
  { label: 'Research a topic', prompt: 'Research this and give me a short, sourced summary: ' },
  { label: 'Draft an email', prompt: 'Draft a short, friendly email to ' },
];

export interface WelcomePanelProps {
  privateChat: boolean;
  /** Puts the prompt in the composer and focuses it. */
  onPrompt(text: string): void;
  /** Starts the guided tour; without it the tour chip is not offered. */
  onTour?(): void;
}

export function WelcomePanel({ privateChat, onPrompt, onTour }: WelcomePanelProps) {
  return (
    <section className="welcome-panel" data-testid="welcome-panel">
      <img src={korviLogo} alt="" width={44} height={44} />
      <h2>{privateChat ? 'Private chat' : "Hi, I'm Korvi"}</h2>
      <p>
        {privateChat
          ? "Nothing here is saved or remembered. Close it and it's gone."
          : 'Talk or type. Korvi reads your files, researches, drafts, and asks before doing anything that matters.'}
      </p>
      <div className="welcome-chips">
        {SUGGESTIONS.map((s) => (
          <button key={s.label} type="button" className="kc-dark" onClick={() => onPrompt(s.prompt)}>
            {s.label}
          </button>
        ))}
        {onTour && (
          <button type="button" className="kc-dark" data-testid="tour-chip" onClick={onTour}>
            {' '}
            Take a tour
          </button>
        )}
      </div>
    </section>
  );
}

export interface PausedApproval {
  id: string;
  action_type?: string;
  expected_effect?: string;
}

/** The pending approval that pauses Korvi: one the user asked for with Escape. */
export const pausedApproval = (approvals: readonly unknown[]): PausedApproval | null =>
  (approvals as PausedApproval[]).find((a) => a?.action_type === 'user_interrupt') ?? null;

export interface PausedDialogProps {
  approval: PausedApproval;
  replying: boolean;
  onStop(): void;
  onResume(): void;
}

export function PausedDialog({ approval, replying, onStop, onResume }: PausedDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  useOverlayOpen(true);
  useFocusTrap(box, { focusFirst: true });
  return (
    <div className="modal-backdrop">
      <div ref={box} className="modal paused-dialog" role="dialog" aria-modal="true" aria-labelledby="paused-heading" data-testid="paused-dialog">
        <p className="kc-label">PAUSED</p>
        <h2 id="paused-heading">
          <Pause size={16} aria-hidden="true" /> Korvi is paused
        </h2>
        <p>{approval.expected_effect || 'You pressed Esc. Korvi paused mid-action on your screen.'}</p>
        <div className="modal-actions">
          <button type="button" className="kc-dark" disabled={replying} onClick={onStop}>
            <Square size={13} aria-hidden="true" /> Stop task
          </button>
          <button type="button" className="kc-steel" disabled={replying} onClick={onResume}>
            <Play size={13} aria-hidden="true" /> Resume task
          </button>
        </div>
      </div>
    </div>
  );
}
