// A file agent work made (or the user gave): what it is, and View, Open, Show in file manager and
// Download.

import { Download, ExternalLink, Eye, FolderOpen } from 'lucide-react';
import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';
import { featureOn } from '../../core/bridge';
import type { Card } from '../../core/helpers';
import type { FileRecord } from '../tasks/progressPoller';
import { AGENT_TEXT as T } from '../texts';
import { FileIcon } from './FileIcon';
import { fileActions, fileKindLabel, fileSize, openInViewer, viewerRefOf } from './rules';
import './files.css';

/** Runs one file action at a time and keeps its one status line. */
export function useFileStatus() {
  const [status, setStatus] = useState<{ text: string; bad: boolean } | null>(null);
  const run = async (action: () => Promise<string | null>, fallback: string) => {
    setStatus(null);
    try {
      const text = await action();
      if (text) setStatus({ text, bad: false });
    } catch (err) {
      setStatus({ text: errorText(err, fallback), bad: true });
    }
  };
  return { status, run };
}

export async function saveToDownloads(kind: string, id: string): Promise<string> {
  const reply = await api.saveFile<{ name?: unknown } | null>(kind, id);
  return T.savedAs(typeof reply?.name === 'string' ? reply.name : '');
}

export function FileCard({ card, kindLabel }: { card: FileRecord; kindLabel?: string }) {
  const { status, run } = useFileStatus();
  const ref = viewerRefOf(card);
  const actions = fileActions(card.content_type, card.name, featureOn('local_files'));
  const label = kindLabel ?? (typeof card.kind_label === 'string' && card.kind_label ? card.kind_label : 'File');
  const size = typeof card.size_bytes === 'number' && card.size_bytes >= 0 ? fileSize(card.size_bytes) : '';
  // The desktop may show a file instead of opening it (programs are never started); its note says so.
  const open = (reveal: boolean) => () =>
    void run(async () => {
      if (!ref) return null;
      const reply = await api.openFile<{ note?: unknown } | null>(ref.kind, ref.id, reveal);
      return typeof reply?.note === 'string' && reply.note ? reply.note : null;
    }, T.openFailed);
  return (
    <div className="file-card" data-testid="file-card">
      <div className="file-card-head">
        <FileIcon contentType={card.content_type} name={card.name} />
        <div className="file-card-words">
          <span className="file-name" title={card.name}>
            {card.name}
          </span>
          <span className="file-meta">{size ? `${label} · ${size}` : label}</span>
          {card.note && <span className="file-note">{card.note}</span>}
        </div>
      </div>
      {ref && (
        <div className="file-actions">
          {actions.view && (
            <button type="button" className="kc-dark" onClick={() => openInViewer(ref)}>
              <Eye size={14} aria-hidden="true" /> {T.view}
            </button>
          )}
          {actions.open && (
            <button type="button" className="kc-dark" onClick={open(false)}>
              <ExternalLink size={14} aria-hidden="true" /> {T.open}
            </button>
          )}
          {actions.reveal && (
            <button type="button" className="kc-dark" onClick={open(true)}>
              <FolderOpen size={14} aria-hidden="true" /> {T.reveal}
            </button>
          )}
          <button type="button" className="kc-dark" onClick={() => void run(() => saveToDownloads(ref.kind, ref.id), T.saveFailed)}>
            <Download size={14} aria-hidden="true" /> {T.download}
          </button>
        </div>
      )}
      {status && (
        <p className={status.bad ? 'file-status bad' : 'file-status'} role="status">
          {status.text}
        </p>
      )}
    </div>
  );
}

/** The `files` card: an optional lead line and one file card per file. */
export function FilesCard({ card }: { card: Card }) {
  const files = Array.isArray(card.files) ? (card.files as FileRecord[]) : [];
  return (
    <div className="files-card">
      {typeof card.title === 'string' && card.title && <p className="files-lead">{card.title}</p>}
      {files.map((f, i) => (
        <FileCard key={String(f.artifact_id ?? f.upload_id ?? i)} card={f} kindLabel={fileKindLabel(f.content_type, f.name)} />
      ))}
    </div>
  );
}
