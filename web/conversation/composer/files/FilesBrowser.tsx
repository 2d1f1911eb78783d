// The files browser: everything Korvi made and everything the user uploaded, by project.

import { Archive, Download, Eye, FileText, FolderInput, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../../core/api';
import { api } from '../../../core/apiTable';
import { useConfirm } from '../../../core/confirm';
import { fileMetaLine, fileUrl, groupFilesByProject, projectName } from '../../../core/helpers';
import { dismissProps, useOverlayOpen } from '../../../core/overlays';
import { ALL_FILES_TEXT, emptyLine, fileKind, madeByKorvi, PROJECT_FILES_TEXT, thumbKind, type BrowserFile, type FileOrigin } from './filesBrowser';

export interface BrowserProject {
  id: string;
  name?: string | null;
  is_general?: boolean | null;
}

export interface FilesBrowserProps {
  /** Opened for one project; all projects when missing. */
  project?: BrowserProject | null;
  projects: readonly BrowserProject[];
  onClose: () => void;
  /** Opens a file in the viewer. */
  onView: (ref: { kind: string; id: string; name: string }) => void;
  /** A file was deleted or moved: the open chat's files and attachments may be out of date. */
  onChanged?: () => void;
}

const ORIGINS: [FileOrigin | null, string][] = [
  [null, 'All'],
  ['uploaded', 'Uploaded'],
  ['korvi', 'Made by Korvi'],
];

export function FilesBrowser({ project, projects, onClose, onView, onChanged }: FilesBrowserProps) {
  useOverlayOpen(true);
  const confirm = useConfirm();
  const [origin, setOrigin] = useState<FileOrigin | null>(null);
  const [projectId, setProjectId] = useState<string | null>(project?.id ?? null);
  const [files, setFiles] = useState<BrowserFile[] | null>(null);
  const [error, setError] = useState('');
  const [line, setLine] = useState('');
  const [moving, setMoving] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      const reply = await api.allFiles(projectId, origin);
      setFiles(Array.isArray(reply) ? (reply as BrowserFile[]) : []);
      setError('');
    } catch {
      setError("Couldn't load files.");
    }
  }, [projectId, origin]);

  useEffect(() => {
    // Each change of the filters asks again.
    void load();
  }, [load]);

  /** Runs one file action; `done` is its confirmation line, `changes` says it deleted or moved the file. */
  const act = async (work: () => Promise<unknown>, fallback: string, { done = '', changes = false } = {}) => {
    setLine('');
    try {
      await work();
      if (done) setLine(done);
      if (changes) onChanged?.();
      await load();
    } catch (err) {
      setLine(errorText(err, fallback));
    }
  };

  const remove = async (f: BrowserFile) => {
    const yes = await confirm({
      title: `Delete “${f.name ?? ''}”?`,
      body: "The file is deleted for good. This can't be undone.",
      confirmLabel: 'Delete',
      danger: true,
    });
    if (yes) await act(() => api.deleteFile(fileKind(f), f.id), "Couldn't delete it.", { changes: true });
  };

  const title = project ? projectName(project) : 'All files';
  const groups = groupFilesByProject(files ?? [], projectId === null);

  const row = (f: BrowserFile) => {
    const view = () => onView({ kind: fileKind(f), id: f.id, name: f.name ?? '' });
    const thumb = thumbKind(f);
    const meta = [madeByKorvi(f) ? 'Made by Korvi' : 'Uploaded', fileMetaLine(f)].filter(Boolean).join(' · ');
    return (
      <li key={f.id} className="files-row" data-testid="files-row">
        <button type="button" className="kc-plain files-thumb" aria-label={`View ${f.name ?? ''}`} onClick={view}>
          {thumb === 'image' ? <img src={fileUrl(f)} alt="" /> : thumb === 'archive' ? <Archive size={18} /> : <FileText size={18} />}
        </button>
        <div className="files-info">
          <span className="files-name">{f.name}</span>
          <small>{meta}</small>
        </div>
        <div className="files-actions">
          <button type="button" className="icon-btn" title="View" aria-label="View" onClick={view}>
            <Eye size={14} aria-hidden="true" />
          </button>
          <button
            type="button"
            className="icon-btn"
            title="Download to your Downloads folder"
            aria-label="Download"
            onClick={() => void act(() => api.saveFile(fileKind(f), f.id), "That didn't work. Try again.", { done: `Saved to Downloads as ${f.name ?? ''}.` })}
          >
            <Download size={14} aria-hidden="true" />
          </button>
          <button type="button" className="icon-btn" title="Move to project…" aria-label="Move" onClick={() => setMoving(f.id)}>
            <FolderInput size={14} aria-hidden="true" />
          </button>
          <button type="button" className="icon-btn" title="Delete" aria-label="Delete" onClick={() => void remove(f)}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </div>
        {moving === f.id && (
          <div className="files-move">
            <select
              className="field"
              aria-label="Move to project"
              defaultValue=""
              onChange={(e) => {
                const to = e.currentTarget.value;
                setMoving(null);
                if (to) void act(() => api.moveFile(fileKind(f), f.id, to), "Couldn't move it.", { changes: true });
              }}
            >
              <option value="">Choose a project…</option>
              {projects
                .filter((p) => p.id !== f.project_id)
                .map((p) => (
                  <option key={p.id} value={p.id}>
                    {projectName(p)}
                  </option>
                ))}
            </select>
            <button className="kc-btn kc-dark kc-small" type="button" onClick={() => setMoving(null)}>
              Cancel
            </button>
          </div>
        )}
      </li>
    );
  };

  return (
    <div className="modal-backdrop" {...dismissProps(onClose)}>
      <div className="modal files-browser" role="dialog" aria-label={title}>
        <header>
          <small className="files-eyebrow">{project ? 'PROJECT FILES' : 'FILES'}</small>
          <h2>{title}</h2>
          <button type="button" className="icon-btn" aria-label="Close" onClick={onClose}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        <p className="muted">{project ? PROJECT_FILES_TEXT : ALL_FILES_TEXT}</p>
        <div className="files-filters">
          {ORIGINS.map(([value, label]) => (
            <button key={label} type="button" className={origin === value ? 'chip on' : 'chip'} aria-pressed={origin === value} onClick={() => setOrigin(value)}>
              {label}
            </button>
          ))}
          <select className="field" aria-label="Project" value={projectId ?? ''} onChange={(e) => setProjectId(e.currentTarget.value || null)}>
            <option value="">All projects</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {projectName(p)}
              </option>
            ))}
          </select>
        </div>
        {line && (
          <p className="files-line" role="status">
            {line}
          </p>
        )}
        {error ? (
          <p className="card-error" role="alert">
            {error}
          </p>
        ) : files === null ? (
          <p className="muted">Loading…</p>
        ) : groups.length === 0 ? (
          <p className="muted">{emptyLine(origin)}</p>
        ) : (
          groups.map((g, i) => (
            <section key={g.name ?? i}>
              {g.name && <h3 className="chat-group-label">{g.name}</h3>}
              <ul className="files-list">{g.files.map(row)}</ul>
            </section>
          ))
        )}
      </div>
    </div>
  );
}
