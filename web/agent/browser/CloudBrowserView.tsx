// The cloud browser's live view in the workspace panel: the address, the picture the person can
// take over, the status line, Korvi's questions, and the buttons for the situation. Stop counts
// only once the backend took it: until then the browser may still be acting, so the view stays.

import { useEffect, useRef, useState } from 'react';
import { Globe, Loader2, Maximize2, Minimize2 } from 'lucide-react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { dismissProps } from '../../core/overlays';
import { BrowserPicture } from './BrowserPicture';
import { addressShown, lingerTicks, pictureSrc, statusLine } from './frames';
import { InputSender } from './inputQueue';
import { useCloudView } from './useCloudView';
import './browser.css';
import { BROWSER_TEXT as T } from './texts';
import { openCloudBrowser } from './events';

export interface CloudBrowserViewProps {
  taskId: string;
  onEnded(): void;
  onClose(): void;
}

type Busy = 'takeover' | 'handback' | 'stop' | 'reopen' | null;

export function CloudBrowserView({ taskId, onEnded, onClose }: CloudBrowserViewProps) {
  const cloud = useCloudView(taskId, onEnded);
  const { view, approvals } = cloud;
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState('');
  const [expanded, setExpanded] = useState(false);
  const [hint, setHint] = useState<'never' | 'shown' | 'done'>('never');
  const [now, setNow] = useState(() => Date.now());
  const area = useRef<HTMLDivElement | null>(null);
  // One queue per mounted view: a view taken down drops what it had not sent yet.
  const sender = useRef<InputSender | null>(null);
  useEffect(() => {
    const queue = new InputSender((e) => api.cloudBrowserInput(taskId, e), (err) => setError(errorText(err, T.failed)));
    sender.current = queue;
    return () => {
      queue.close();
      if (sender.current === queue) sender.current = null;
    };
  }, [taskId]);

  const ticking = lingerTicks(view);
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, [ticking]);

  const status = statusLine(view, ticking ? now : view.arrivedAt);
  const lingering = !!view.frame?.lingering;
  const control = async (action: 'takeover' | 'handback' | 'stop') => {
    setBusy(action);
    setError('');
    try {
      await api.cloudBrowserControl(taskId, action);
      if (action === 'stop') cloud.end();
      else cloud.setMine(action === 'takeover');
      if (action === 'takeover') area.current?.focus();
    } catch (err) {
      setError(errorText(err, T.failed));
    } finally {
      setBusy(null);
    }
  };
  const reopen = async () => {
    setBusy('reopen');
    setError('');
    try {
      const reply = (await api.cloudBrowserReopen(taskId)) as { task_id?: unknown } | null;
      if (typeof reply?.task_id !== 'string' && typeof reply?.task_id !== 'number') throw new Error();
      openCloudBrowser(String(reply.task_id));
    } catch {
      setError(T.reopenFailed);
    } finally {
      setBusy(null);
    }
  };
  const decide = async (id: string, decision: 'approve' | 'decline') => {
    setError('');
    try {
      await api.cloudBrowserDecide(taskId, id, decision);
      cloud.dropApproval(id);
    } catch (err) {
      setError(errorText(err, T.failed));
    }
  };
  const nudge = () => {
    if (hint === 'never' && !view.ended && view.frame && view.frame.running !== false) setHint('shown');
  };
  // The picture area takes focus once control has passed to the person.
  useEffect(() => {
    if (view.mine) area.current?.focus();
  }, [view.mine]);

  const button = (label: string, onClick: () => void, kind = '') => (
    <button type="button" className={`kc-btn kc-small ${kind || 'kc-dark'}`} disabled={busy !== null} onClick={onClick}>
      {label}
    </button>
  );
  const shrink = () => setExpanded(false);
  return (
    <>
      {expanded && <div className="cb-backdrop" {...dismissProps(shrink)} />}
      <section className={expanded ? 'ws-card cb-view expanded' : 'ws-card cb-view'} aria-label={T.title} data-testid="cloud-browser-view">
        <div className="ws-card-head">
          <Globe size={14} aria-hidden="true" />
          <strong>{T.title}</strong>
          <button
            type="button"
            className="icon-btn"
            title={expanded ? T.shrinkTip : T.expand}
            aria-label={expanded ? T.shrink : T.expand}
            aria-pressed={expanded}
            onClick={() => setExpanded((e) => !e)}
          >
            {expanded ? <Minimize2 size={14} aria-hidden="true" /> : <Maximize2 size={14} aria-hidden="true" />}
          </button>
        </div>
        {view.url && (
          <p className="cb-address muted" title={view.url}>
            {addressShown(view.url)}
          </p>
        )}
        <BrowserPicture
          taskId={taskId}
          src={view.frame?.jpeg ? pictureSrc(view.frame.jpeg) : null}
          mine={view.mine && !view.ended}
          ended={view.ended}
          onInput={(e) => sender.current?.push(e)}
          onNudge={nudge}
          areaRef={(el) => {
            area.current = el;
          }}
        />
        {view.mine && !view.ended && <p className="cb-control-note">{T.inControlNote}</p>}
        {hint === 'shown' && !view.mine && <p className="muted">{T.takeOverHint}</p>}
        <p className={status.asking ? 'cb-status asking' : 'cb-status'} role="status">
          {status.text}
        </p>
        {approvals.length > 0 && !view.ended && (
          <div className="cb-approvals">
            <p className="ws-sub">{T.asking}</p>
            {approvals.map((a) => (
              <div key={a.id} className="cb-approval">
                <strong>{a.title}</strong>
                {(a.lines ?? []).map((line, i) => (
                  <p key={i}>{line}</p>
                ))}
                <div className="cb-actions">
                  <button type="button" className="primary-button" onClick={() => void decide(a.id, 'approve')}>
                    {T.approve}
                  </button>
                  <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void decide(a.id, 'decline')}>
                    {T.decline}
                  </button>
                </div>
              </div>
            ))}
          </div>
        )}
        {(error || cloud.pollError) && (
          <p className="form-error" role="alert">
            {error || cloud.pollError}
          </p>
        )}
        <div className="cb-actions">
          {busy !== null && <Loader2 size={14} className="spin" aria-hidden="true" />}
          {view.ended ? (
            <>
              {button(busy === 'reopen' ? T.reopening : T.reopen, () => void reopen(), 'primary-button')}
              {button(T.close, onClose)}
            </>
          ) : (
            <>
              {view.mine && lingering && button(T.done, () => void control('stop'), 'primary-button')}
              {view.mine && !lingering && button(T.handBack, () => void control('handback'), 'primary-button')}
              {!view.mine && button(T.takeOver, () => void control('takeover'), 'primary-button')}
              {!view.mine && lingering && button(T.close, () => void control('stop'), 'danger-button')}
              {!lingering && button(T.stop, () => void control('stop'), 'danger-button')}
            </>
          )}
        </div>
      </section>
    </>
  );
}
