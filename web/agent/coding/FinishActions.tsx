// The session card and the actions that finish a coding session: download, push, publish, keep
// working. Each press makes one backend call and shows its outcome as one short line.

import { LoaderCircle } from 'lucide-react';
import { type ReactNode, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { TASKS_CHANGED } from '../tasks/TaskCards';
import { PublishPanel } from './PublishPanel';
import type { RunEnd } from './runState';
import type { SessionAction, SessionCardModel } from './sessionModel';
import { CODING_TEXT as T } from './texts';

const LABELS: Record<SessionAction, string> = {
  stop: T.stop,
  preview: T.openPreview,
  code: T.showCode,
  download: T.download,
  push_github: T.pushGithub,
  publish: T.publish,
  publish_netlify: T.publishNetlify,
  continue: T.keepWorking,
};
const ORDER: SessionAction[] = ['stop', 'preview', 'code', 'download', 'push_github', 'publish', 'publish_netlify', 'continue'];

export function SessionCard({ model, busy, onAction, trailing }: { model: SessionCardModel; busy: boolean; onAction(a: SessionAction): void; trailing?: ReactNode }) {
  const spin = model.badge === 'Building' || model.badge === 'Stopping…';
  const shown = ORDER.filter((a) => (a === 'stop' ? model.phase !== 'terminal' : model.actions.includes(a)) && (a !== 'download' || model.zipId));
  return (
    <div className="coding-session-card" data-testid="coding-session-card">
      <div className="coding-badge" data-outcome={model.outcome ?? model.phase}>
        {spin && <LoaderCircle size={12} className="spin" aria-hidden="true" />} {model.badge}
      </div>
      <p className="coding-line">{model.line}</p>
      {model.notes.map((n) => (
        <p key={n} className="coding-note">
          {n}
        </p>
      ))}
      {shown.length > 0 && (
        <div className="coding-actions">
          {shown.map((a) =>
            a === 'stop' ? (
              <button key={a} type="button" className="btn danger" disabled={model.stopping} onClick={() => onAction(a)}>
                {model.stopping ? T.stopping : T.stop}
              </button>
            ) : (
              <button key={a} type="button" className="btn" disabled={busy} onClick={() => onAction(a)}>
                {LABELS[a]}
              </button>
            ),
          )}
        </div>
      )}
      {trailing}
    </div>
  );
}

export interface FinishActionsProps {
  taskId: string;
  title: string;
  model: SessionCardModel;
  end: RunEnd | null;
  onStop(): void;
  /** Opens a tab of the coding view (or, from a chat card, the preview or the view itself). */
  onTab(tab: 'preview' | 'code'): void;
  onChanged?(): void;
  onShow?(taskId: string): void;
}

export function FinishActions({ taskId, title, model, onStop, onTab, onChanged, onShow }: FinishActionsProps) {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [panel, setPanel] = useState<'none' | 'publish' | 'keep'>('none');
  const [instruction, setInstruction] = useState('');

  const run = async (work: () => Promise<string>, fallback: string) => {
    setBusy(true);
    try {
      setMessage(await work());
    } catch (err) {
      setMessage(errorText(err, fallback));
    } finally {
      setBusy(false);
    }
  };

  const onAction = (a: SessionAction) => {
    switch (a) {
      case 'stop':
        return onStop();
      case 'preview':
      case 'code':
        return onTab(a);
      case 'download':
        return void run(async () => {
          try {
            const reply = (await api.saveFile('artifact', model.zipId)) as { name?: string };
            return T.savedZip(reply?.name ?? 'the zip');
          } catch {
            return T.zipFailed;
          }
        }, T.zipFailed);
      case 'push_github':
      case 'publish_netlify':
        return void run(async () => {
          await api.codingAction(taskId, a === 'push_github' ? 'github' : 'publish');
          onChanged?.();
          return a === 'push_github' ? T.pushAsked : T.publishAsked;
        }, T.actionFailed);
      case 'publish':
        return setPanel((p) => (p === 'publish' ? 'none' : 'publish'));
      case 'continue':
        return setPanel((p) => (p === 'keep' ? 'none' : 'keep'));
    }
  };

  const keepWorking = () =>
    void run(async () => {
      try {
        const reply = (await api.codingKeepWorking(taskId, instruction.trim())) as { task_id?: string };
        setPanel('none');
        setInstruction('');
        window.dispatchEvent(new Event(TASKS_CHANGED));
        onChanged?.();
        if (reply?.task_id) onShow?.(String(reply.task_id));
        return '';
      } catch (err) {
        return errorText(err, T.continueFailed);
      }
    }, T.continueFailed);

  return (
    <SessionCard
      model={model}
      busy={busy}
      onAction={onAction}
      trailing={
        <>
          {message && (
            <p className="coding-message" role="status">
              {message}
            </p>
          )}
          {panel === 'publish' && <PublishPanel taskId={taskId} title={title} />}
          {panel === 'keep' && (
            <form
              className="coding-keep"
              onSubmit={(e) => {
                e.preventDefault();
                if (instruction.trim() && !busy) keepWorking();
              }}
            >
              <input className="field" value={instruction} placeholder={T.keepPlaceholder} aria-label={T.keepWorking} onChange={(e) => setInstruction(e.target.value)} />
              <button type="submit" className="btn primary" disabled={!instruction.trim() || busy}>
                {T.continue}
              </button>
            </form>
          )}
        </>
      }
    />
  );
}
