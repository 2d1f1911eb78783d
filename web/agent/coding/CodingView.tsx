// The workspace panel's coding slot: the session card with its finishing actions, the cleaned
// summary, the run's activity and the Code, Terminal and Preview tabs, fed live by the task stream.

import { Code2, LoaderCircle } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { CodingRunActivity } from '../activity/RunViews';
import { CodeTab } from './CodeTab';
import { FinishActions } from './FinishActions';
import { PreviewTab } from './PreviewTab';
import { cleanSummary } from './summary';
import { CODING_TEXT as T } from './texts';
import { useCodingRun } from './useCodingRun';
import { useSessionModel } from './useSession';
import './coding.css';

export interface CodingTask {
  id: string;
  title?: unknown;
  status?: unknown;
  created_at?: string | null;
}

type Tab = 'code' | 'terminal' | 'preview';

export function CodingView({ task, onStop, stopping }: { task: CodingTask; developerMode?: boolean; onStop(): void; stopping: boolean }) {
  const run = useCodingRun(task.id);
  const title = typeof task.title === 'string' && task.title ? task.title : T.session;
  const status = typeof task.status === 'string' ? task.status : '';
  const files = Object.keys(run.files).length;
  const model = useSessionModel({ taskId: task.id, title, status, filesWritten: files, previewSeen: run.preview !== null, end: run.end, stopPressed: stopping });
  const previewOffered = model.actions.includes('preview');
  const [tab, setTab] = useState<Tab>('preview');
  const sawPreview = useRef(false);
  useEffect(() => {
    if (run.preview && !sawPreview.current) {
      sawPreview.current = true;
      setTab('preview');
    }
  }, [run.preview]);
  const shownTab: Tab = tab === 'preview' && !previewOffered ? 'code' : tab;

  const note = run.done && run.notes.length === 0 ? T.finished : (run.notes[run.notes.length - 1] ?? T.gettingReady);
  const summary = cleanSummary(note).text || note;
  const spin = model.badge === 'Building' || model.badge === 'Stopping…' || model.badge === 'Waiting for your OK';
  const previewUrl = run.preview?.url || run.end?.preview_url || '';
  const terminalEnd = useRef<HTMLDivElement>(null);
  // Braced: the engine's scroll call may hand back a promise, which must not become the cleanup.
  useEffect(() => {
    terminalEnd.current?.scrollIntoView?.({ block: 'end' });
  }, [run.terminal.length, shownTab]);

  return (
    <section className="ws-card coding-view" aria-label={T.session} data-testid="coding-view">
      <header className="coding-head">
        {spin ? <LoaderCircle size={14} className="spin" aria-hidden="true" /> : <Code2 size={14} aria-hidden="true" />}
        <h3>{title}</h3>
      </header>
      <FinishActions
        taskId={task.id}
        title={title}
        model={model}
        end={run.end}
        onStop={onStop}
        onTab={(t) => setTab(t)}
      />
      <p className="coding-summary" aria-live="polite">
        {summary}
      </p>
      <CodingRunActivity task={{ id: task.id, status, title, created_at: task.created_at }} state={run} />
      {run.warnings.length > 0 && <p className="coding-warning">{run.warnings[run.warnings.length - 1]}</p>}
      <div className="coding-tabs" role="tablist">
        <button className="kc-plain" type="button" role="tab" aria-selected={shownTab === 'code'} onClick={() => setTab('code')}>
          {T.tabCode}
          {files > 0 ? ` · ${files}` : ''}
        </button>
        <button className="kc-plain" type="button" role="tab" aria-selected={shownTab === 'terminal'} onClick={() => setTab('terminal')}>
          {T.tabTerminal}
        </button>
        <button className="kc-plain" type="button" role="tab" aria-selected={shownTab === 'preview'} disabled={!previewOffered} onClick={() => setTab('preview')}>
          {T.tabPreview}
        </button>
      </div>
      {shownTab === 'code' && <CodeTab files={run.files} lastFile={run.lastFile} busy={model.phase !== 'terminal'} />}
      {shownTab === 'terminal' && (
        <div className="coding-terminal" data-testid="coding-terminal">
          {run.terminal.length === 0 && <div>{T.nothingRun}</div>}
          {run.terminal.map((l, k) => (
            <div key={k} className={`term-${l.kind}${l.kind === 'exit' && !l.ok ? ' failed' : ''}`}>
              {l.kind === 'command' ? `$ ${l.text}` : l.text}
            </div>
          ))}
          <div ref={terminalEnd} />
        </div>
      )}
      {shownTab === 'preview' && <PreviewTab url={previewUrl} ready={model.preview === 'ready'} version={run.previewVersion} />}
    </section>
  );
}
