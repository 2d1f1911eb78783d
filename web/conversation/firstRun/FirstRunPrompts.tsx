// The first-run questions the main screen can put to the user today: the card about copies of the
// app under its old name, and what to do with the chats already on this computer when it syncs.

import { useEffect, useRef, useState } from 'react';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { useFocusTrap } from '../../core/ui';
import { readStorage, writeStorage } from '../../core/stores';

export const OLD_APP_KEY = 'korvi-old-app-card';
const MOVED_SHOWN_MS = 4000;

interface OldCopies {
  name: string;
  paths: string[];
}

function readOldCopies(reply: unknown): OldCopies | null {
  const r = reply as { old_name?: unknown; copies?: unknown } | null;
  if (!r || typeof r.old_name !== 'string' || !Array.isArray(r.copies)) return null;
  const paths = r.copies
    .map((c: unknown) => (typeof c === 'string' ? c : (c as { path?: unknown } | null)?.path))
    .filter((p): p is string => typeof p === 'string' && p !== '');
  return paths.length ? { name: r.old_name, paths } : null;
}

export function OldAppCard(props: {
  userKnown: boolean;
  oldAppCopies: () => Promise<unknown>;
  trashOldApp: (path: string) => Promise<unknown>;
}) {
  const { userKnown, oldAppCopies } = props;
  const [copies, setCopies] = useState<OldCopies | null>(null);
  const [step, setStep] = useState<'ask' | 'moving' | 'moved' | 'hidden'>('ask');
  const [problem, setProblem] = useState('');
  const asked = useRef(false);

  useEffect(() => {
    if (!userKnown || asked.current || readStorage(OLD_APP_KEY) === 'done') return;
    asked.current = true;
    oldAppCopies().then((r) => setCopies(readOldCopies(r)), () => {});
  }, [userKnown, oldAppCopies]);

  useEffect(() => {
    if (step !== 'moved') return;
    const t = setTimeout(() => setStep('hidden'), MOVED_SHOWN_MS);
    return () => clearTimeout(t);
  }, [step]);

  if (!copies || step === 'hidden') return null;
  const done = () => writeStorage(OLD_APP_KEY, 'done');
  const move = async () => {
    setStep('moving');
    setProblem('');
    try {
      for (const path of copies.paths) await props.trashOldApp(path);
    } catch {
      setStep('ask');
      setProblem("Couldn't move it to the Trash — drag it there in your file manager instead.");
      return;
    }
    done();
    setStep('moved');
  };

  return (
    <div className="old-app-card" role="dialog" aria-label="Old app" data-testid="old-app-card">
      {step === 'moved' ? (
        <p role="status">Moved the old {copies.name} app to the Trash. Your chats and settings are all here.</p>
      ) : (
        <>
          <strong>Remove the old {copies.name} app? Your chats and settings stay.</strong>
          <p className="muted">This is the same app under its old name. It goes to the Trash, so you can still put it back.</p>
          <div className="old-app-actions">
            <button type="button" className="primary-button" disabled={step === 'moving'} onClick={() => void move()}>
              {step === 'moving' ? 'Moving…' : 'Move it to the Trash'}
            </button>
            <button
              className="kc-btn kc-dark kc-small"
              type="button"
              disabled={step === 'moving'}
              onClick={() => {
                done();
                setStep('hidden');
              }}
            >
              Keep it
            </button>
          </div>
          {problem && <p role="alert">{problem}</p>}
        </>
      )}
    </div>
  );
}

export function syncQuestionText(chats: number, again: boolean): string {
  const one = chats === 1;
  const [it, they] = one ? ['it', 'it'] : ['them', 'they'];
  const count = one ? '1 chat' : `${chats} chats`;
  const where = again ? "that you made while you weren't signed in" : 'on this computer';
  return (
    `You have ${count} ${where}. Add ${it} to your Korvi account and ${they} will appear on every device you sign in on. ` +
    `Keep ${it} here and ${they} will stay on this computer only. Chats you start from now on will sync either way.`
  );
}

export function SyncQuestion(props: { chats: number; again: boolean; onChoose: (choice: 'upload' | 'keep') => Promise<unknown>; onLater: () => void }) {
  const [saving, setSaving] = useState<'upload' | 'keep' | null>(null);
  const [failed, setFailed] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const choose = async (choice: 'upload' | 'keep') => {
    setSaving(choice);
    setFailed(false);
    try {
      await props.onChoose(choice);
    } catch {
      setFailed(true);
    }
    setSaving(null);
  };
  const busy = saving !== null;
  return (
    <div className="modal-backdrop" {...dismissProps(props.onLater)}>
      <div ref={ref} className="modal usage-modal sync-choice" role="dialog" aria-modal="true" aria-label="Keep your chats on every device?" data-testid="sync-choice">
        <small className="settings-eyebrow">YOUR CHATS</small>
        <h2>Keep your chats on every device?</h2>
        <p>{syncQuestionText(props.chats, props.again)}</p>
        <p className="muted">Private chats are never added. Nothing is deleted or changed on this computer, whichever you choose.</p>
        {failed && <p role="alert">That didn't save. Try again.</p>}
        <div className="modal-actions">
          <button type="button" className="primary-button" data-testid="sync-add" disabled={busy} onClick={() => void choose('upload')}>
            {saving === 'upload' ? 'Adding…' : 'Add my chats to my account'}
          </button>
          <button className="kc-btn kc-dark" type="button" data-testid="sync-keep" disabled={busy} onClick={() => void choose('keep')}>
            Keep them on this computer
          </button>
          <button type="button" className="link-btn" disabled={busy} onClick={props.onLater}>
            Not now
          </button>
        </div>
      </div>
    </div>
  );
}
