// The panel's Files section: the chat's files, each attached to the next message with one press,
// and outside private chats the project's files.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { WorkspaceSection } from '../../core/ui';

export interface PanelFile {
  id: string;
  name?: string;
  caption?: string | null;
  progress?: string | null;
  extraction_status?: string | null;
  status?: string | null;
}

const stateOf = (f: PanelFile) => f.extraction_status ?? f.status ?? '';

function chatFileState(f: PanelFile, attached: boolean): string {
  const s = stateOf(f);
  if (s === 'processing') return f.progress || 'Opening…';
  if (s === 'error' || s === 'failed') return "Couldn't be read";
  return attached ? 'Attached' : 'Ready';
}

export interface FilesSectionProps {
  files: readonly PanelFile[];
  attachmentIds: readonly string[];
  onToggleAttach(id: string): void;
  projectId: string | null;
  privateChat: boolean;
  refreshKey: number;
  onAllProjectFiles(): void;
}

export function FilesSection({ files, attachmentIds, onToggleAttach, projectId, privateChat, refreshKey, onAllProjectFiles }: FilesSectionProps) {
  const [projectFiles, setProjectFiles] = useState<PanelFile[] | null>(null);
  useEffect(() => {
    if (privateChat || !projectId) return;
    let live = true;
    // The project's files come with its memory: what Korvi knows for this project.
    api.projectMemory<{ files?: unknown } | null>(projectId).then(
      (r) => live && setProjectFiles(Array.isArray(r?.files) ? (r.files as PanelFile[]) : []),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [projectId, privateChat, refreshKey]);
  return (
    <WorkspaceSection id="files" title="Files" defaultOpen={false}>
      <h4 className="ws-sub">In this chat</h4>
      {files.length === 0 ? (
        <p className="muted">Drop files on the chat or use + to attach them.</p>
      ) : (
        <ul className="ws-files">
          {files.slice(0, 6).map((f) => {
            const attached = attachmentIds.includes(f.id);
            return (
              <li key={f.id}>
                <button
                  type="button"
                  className={attached ? 'kc-plain ws-file attached' : 'kc-plain ws-file'}
                  aria-pressed={attached}
                  title={attached ? 'Attached to your next message (click to remove)' : 'Attach to your next message'}
                  onClick={() => onToggleAttach(f.id)}
                >
                  <span className="ws-file-name">{f.name ?? ''}</span>
                  <span className="muted">{chatFileState(f, attached)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {!privateChat && (
        <>
          <h4 className="ws-sub">Project files</h4>
          {projectFiles !== null && projectFiles.length === 0 ? (
            <p className="muted">Add briefs, PDFs, recordings or photos Korvi should know for this project.</p>
          ) : (
            <ul className="ws-files">
              {(projectFiles ?? []).slice(0, 5).map((f) => (
                <li key={f.id} className="ws-file">
                  <span className="ws-file-name">{f.name ?? ''}</span>
                  <span className="muted">
                    {stateOf(f) === 'processing' ? f.progress || 'Reading…' : f.caption || 'Korvi can use this in this project'}
                  </span>
                </li>
              ))}
            </ul>
          )}
          <button type="button" className="link-button" onClick={onAllProjectFiles}>
            All project files
          </button>
        </>
      )}
    </WorkspaceSection>
  );
}
