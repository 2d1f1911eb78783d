// "What Korvi remembers": facts about the user, and per project its notes, work log and files.
// While a shown file is still being read, the project's memory is fetched again every 1,500 ms.

import { FileText, Image, LoaderCircle, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { dismissProps, useOverlayOpen } from '../../core/overlays';
import { ListSkeleton, StatusLines, useFocusTrap } from '../../core/ui';
import { AddFact, type Fact, FactRow } from './FactRows';
import { fileLine, fileState, type ProjectFile } from './rules';
import { uploadAll } from './uploads';
import { MEMORY_TEXT as T } from './texts';

export const REPOLL_MS = 1500;

export interface MemoryProject {
  id: string;
  name?: string;
  is_general?: boolean | null;
}

interface WorkLog {
  id: string;
  title: string;
  content: string;
}

interface ProjectMemory {
  notes: Fact[];
  work_logs: WorkLog[];
  files: ProjectFile[];
}

const STATE_TEXT = { processing: 'Processing', error: "Couldn't read", ready: 'Ready' };

export function MemoryManager({ projects, initialProjectId, onClose }: { projects: MemoryProject[]; initialProjectId?: string | null; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, { focusFirst: true });
  useOverlayOpen(true);
  const [error, setError] = useState<string | null>(null);
  const [facts, setFacts] = useState<Fact[] | null>(null);
  const [projectId, setProjectId] = useState<string>(initialProjectId ?? projects[0]?.id ?? '');
  const [memory, setMemory] = useState<ProjectMemory | null>(null);
  const [caption, setCaption] = useState('');
  const [uploadText, setUploadText] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  const fail = (e: unknown) => setError(errorText(e, 'Something went wrong'));
  const loadFacts = useCallback(() => api.profile().then((r) => setFacts(Array.isArray(r) ? (r as Fact[]) : []), fail), []);
  const loadProject = useCallback(
    () =>
      projectId
        ? api.projectMemory(projectId).then((r) => {
            const m = r as Partial<ProjectMemory>;
            setMemory({ notes: m.notes ?? [], work_logs: m.work_logs ?? [], files: m.files ?? [] });
          }, fail)
        : Promise.resolve(),
    [projectId],
  );
  useEffect(() => void loadFacts(), [loadFacts]);
  useEffect(() => {
    setMemory(null);
    void loadProject();
  }, [loadProject]);
  const processing = memory?.files.some((f) => fileState(f) === 'processing') ?? false;
  useEffect(() => {
    if (!processing) return;
    const timer = setTimeout(() => void loadProject(), REPOLL_MS);
    return () => clearTimeout(timer);
  }, [processing, memory, loadProject]);

  const act = (work: Promise<unknown>, reload: () => Promise<unknown>) =>
    work.then(
      () => {
        setError(null);
        return reload().then(() => undefined);
      },
      (e) => {
        fail(e);
        throw e;
      },
    );
  const quiet = (p: Promise<void>) => p.catch(() => {});
  const addFiles = async (files: File[]) => {
    const problem = await uploadAll(files, (file, onProgress) => api.uploadProjectFile(projectId, file, caption.trim(), onProgress), setUploadText);
    setUploadText(null);
    if (problem) fail(problem);
    else setCaption('');
    await loadProject();
  };
  const factRows = (list: Fact[], reload: () => Promise<unknown>) =>
    list.map((f) => (
      <FactRow
        key={f.id}
        fact={f}
        onSave={(text) => act(api.editMemory(f.id, text), reload)}
        onDelete={() => void quiet(act(api.deleteMemory(f.id), reload))}
      />
    ));

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div ref={ref} className="modal memory-modal" role="dialog" aria-modal="true" aria-label="What Korvi remembers">
        <p className="eyebrow">MEMORY</p>
        <h2>What Korvi remembers</h2>
        <p>{T.intro}</p>
        <StatusLines status="" problem={error ?? ''} />
        <h3>About you</h3>
        <p className="settings-detail">{T.aboutDetail}</p>
        {facts === null ? (
          <ListSkeleton rows={4} label="Loading what Korvi remembers" />
        ) : facts.length === 0 ? (
          <p className="muted">{T.aboutEmpty}</p>
        ) : (
          <ul className="memory-facts">{factRows(facts, loadFacts)}</ul>
        )}
        <AddFact placeholder={T.aboutPlaceholder} onAdd={(text) => quiet(act(api.addProfileFact(text), loadFacts))} />

        <h3>Project memory</h3>
        <p className="settings-detail">{T.projectDetail}</p>
        <label>
          Project{' '}
          <select className="field" value={projectId} onChange={(e) => setProjectId(e.target.value)}>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.is_general ? 'Everyday chats' : p.name}
              </option>
            ))}
          </select>
        </label>
        {memory === null ? (
          <ListSkeleton rows={3} label="Loading this project's notes and files" />
        ) : (
          <>
            <h4>Notes</h4>
            {memory.notes.length === 0 ? <p className="muted">{T.notesEmpty}</p> : <ul className="memory-facts">{factRows(memory.notes, loadProject)}</ul>}
            <AddFact placeholder={T.notePlaceholder} onAdd={(text) => quiet(act(api.addProjectNote(projectId, text), loadProject))} />
            <h4>Work log</h4>
            <p className="settings-detail">{T.workLogDetail}</p>
            {memory.work_logs.length === 0 ? (
              <p className="muted">{T.workLogEmpty}</p>
            ) : (
              <ul className="memory-logs">
                {memory.work_logs.map((l) => (
                  <li key={l.id}>
                    <strong>{l.title}</strong>
                    <p style={{ whiteSpace: 'pre-wrap' }}>{l.content.split('\n').slice(1).join('\n')}</p>
                    <button type="button" className="icon-button" aria-label="Delete this entry" onClick={() => void quiet(act(api.deleteWorkLog(l.id), loadProject))}>
                      <Trash2 size={14} />
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <h4>Files</h4>
            {memory.files.length === 0 ? (
              <p className="muted">{T.filesEmpty}</p>
            ) : (
              <ul className="memory-files">
                {memory.files.map((f) => {
                  const state = fileState(f);
                  return (
                    <li key={f.id}>
                      {(f.content_type ?? '').startsWith('image/') ? <Image size={16} /> : <FileText size={16} />}
                      <strong>{f.name}</strong>
                      <small>{fileLine(f)}</small>
                      <span className={`file-state ${state}`}>
                        {state === 'processing' && <LoaderCircle size={12} className="spin" />}
                        {STATE_TEXT[state]}
                      </span>
                      {f.has_text && (
                        <label title={T.myWritingTitle}>
                          <input
                            className="kc-check"
                            type="checkbox"
                            checked={!!f.is_my_writing}
                            onChange={(e) => void quiet(act(api.updateProjectFile(projectId, f.id, { is_my_writing: e.target.checked }), loadProject))}
                          />{' '}
                          My writing
                        </label>
                      )}
                      <button type="button" className="icon-button" aria-label="Delete" title="Delete" onClick={() => void quiet(act(api.deleteProjectFile(projectId, f.id), loadProject))}>
                        <Trash2 size={14} />
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
            <div className="memory-add">
              <input className="field" value={caption} placeholder="Optional caption (used for images)" aria-label="Optional caption (used for images)" onChange={(e) => setCaption(e.target.value)} />
              <button type="button" className="secondary-button" disabled={uploadText !== null} onClick={() => picker.current?.click()}>
                {uploadText ?? 'Add files'}
              </button>
              <input
                ref={picker}
                type="file"
                multiple
                hidden
                onChange={(e) => {
                  const files = [...(e.target.files ?? [])];
                  e.target.value = '';
                  if (files.length) void addFiles(files);
                }}
              />
            </div>
          </>
        )}
        <div className="modal-actions">
          <button type="button" className="primary-button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
