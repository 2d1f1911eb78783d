// Banners at the top of the chat column: the app running from a temporary place, Korvi using the
// user's screen, and the notice and error lines between the header and the messages.

import { type ReactNode, useEffect, useState } from 'react';
import { X } from 'lucide-react';
import { installLocation, moveToApplications } from '../../core/bridge';
import { setComputerControl } from '../../core/overlays';
import { DESKTOP_TEXT } from '../texts';
import type { Task } from '../types';

const REMOVABLE = ['/Volumes/', '/media/', '/run/media/'];
const SCRATCH = ['/tmp/', '/var/tmp/'];

/**
 * Not in an Applications folder, and on a removable disk, in Downloads, in a scratch folder (where
 * an unpacked or mounted copy lands) or in a translocated copy.
 */
export function runsFromTemporaryPlace(path: string | null): boolean {
  if (!path || path.includes('/Applications/')) return false;
  if ([...REMOVABLE, ...SCRATCH].some((p) => path.startsWith(p))) return true;
  return path.includes('/Downloads/') || path.includes('/AppTranslocation/');
}

/** The place named in the banner. */
export function temporaryPlaceName(path: string): string {
  if (REMOVABLE.some((p) => path.startsWith(p))) return 'a removable disk';
  if (SCRATCH.some((p) => path.startsWith(p))) return 'a temporary folder';
  return 'Downloads';
}

export function MoveBanner() {
  const [path, setPath] = useState<string | null>(null);
  const [hidden, setHidden] = useState(false);
  const [error, setError] = useState('');
  useEffect(() => {
    void installLocation().then(setPath);
  }, []);
  if (hidden || !runsFromTemporaryPlace(path)) return null;
  const place = temporaryPlaceName(path ?? '');
  return (
    <div className="move-banner" role="status" data-testid="move-banner">
      <span>Korvi is running from {place}. {DESKTOP_TEXT.moveAdvice}</span>
      <button
        type="button"
        className="kc-steel"
        onClick={() => moveToApplications().catch(() => setError(DESKTOP_TEXT.moveFailed))}
      >
        {DESKTOP_TEXT.moveButton}
      </button>
      <button type="button" className="kc-dark" onClick={() => setHidden(true)}>
        Not now
      </button>
      {error && <span className="banner-error">{error}</span>}
    </div>
  );
}

const ACTIVE = new Set(['queued', 'planning', 'delegated', 'sandboxing', 'awaiting_approval', 'executing']);

interface ApprovalLike {
  task_id?: unknown;
  payload?: { operation?: unknown } | null;
}

/** The computer-control task that is using the screen, or paused waiting to resume. */
export function controllingTask(tasks: readonly Task[], approvals: readonly unknown[]): Task | null {
  for (const t of tasks) {
    if ((t.task_kind ?? t.kind) !== 'computer_control' || !ACTIVE.has(String(t.status))) continue;
    if (t.status !== 'awaiting_approval') return t;
    const resume = (approvals as ApprovalLike[]).some((a) => a?.task_id === t.id && a.payload?.operation === 'resume_computer_control');
    if (resume) return t;
  }
  return null;
}

export interface ComputerControlBannerProps {
  task: Task | null;
  /** Stops Talk and the run, then reloads; rejects when the run could not be stopped. */
  onStop(task: Task): Promise<void>;
}

export function ComputerControlBanner({ task, onStop }: ComputerControlBannerProps) {
  const [stopping, setStopping] = useState(false);
  const [error, setError] = useState('');
  // Escape belongs to the control session while it runs: it pauses it.
  const active = task !== null;
  useEffect(() => {
    setComputerControl(active);
    return () => setComputerControl(false);
  }, [active]);
  if (!task) return error ? <p className="banner-error">{error}</p> : null;
  const stop = async () => {
    setStopping(true);
    setError('');
    try {
      await onStop(task);
    } catch {
      setError('Could not stop the computer-control session');
    } finally {
      setStopping(false);
    }
  };
  return (
    <div className="computer-control-banner" role="status" data-testid="computer-control-banner">
      <span className="live-dot" aria-hidden="true" />
      <span>
        {task.status === 'awaiting_approval' ? 'Paused' : 'Using your screen'} · {String(task.title ?? '')}
      </span>
      <button
        type="button"
        className="kc-dark"
        title="Stop this computer-control session now (Esc pauses it instead)"
        disabled={stopping}
        onClick={() => void stop()}
      >
        {stopping ? 'Stopping…' : 'Stop'}
      </button>
      {error && <span className="banner-error">{error}</span>}
    </div>
  );
}

export interface ChatNoticesProps {
  /** The banner asking to add a shared chat, when a link asked for one. */
  importBanner: ReactNode;
  error: string;
  /** The error line waits until the screen has started. */
  hideError: boolean;
  notice: string;
  /** Outside services' names reach the user as what they do for Korvi. */
  soften: (text: string) => string;
  onDismissError(): void;
  onDismissNotice(): void;
}

/** The import question, the notice line and the error line, in that order, above the messages. */
export function ChatNotices({ importBanner, error, hideError, notice, soften, onDismissError, onDismissNotice }: ChatNoticesProps) {
  return (
    <>
      {importBanner}
      {notice && (
        <p className="notice-line" role="status" data-testid="notice-line">
          {soften(notice)}
          <button type="button" className="link-btn" aria-label="Dismiss" onClick={onDismissNotice}>
            <X size={12} aria-hidden="true" />
          </button>
        </p>
      )}
      {error && !hideError && (
        <div className="error-banner" role="alert" data-testid="error-banner">
          <span>{soften(error)}</span>
          <button type="button" className="icon-btn" aria-label="Dismiss" onClick={onDismissError}>
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      )}
    </>
  );
}
