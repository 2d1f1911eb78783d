// The file viewer of the workspace panel: a page, a PDF, a picture, a clip, a sound or plain text,
// each shown by the app itself.

import { Download, ExternalLink, LoaderCircle, X } from 'lucide-react';
import { type ReactNode, useEffect, useState } from 'react';
import { errorText, mediaUrlFromPath } from '../../core/api';
import { api } from '../../core/apiTable';
import { isShell } from '../../core/bridge';
import { ListSkeleton } from '../../core/ui';
import { AGENT_TEXT as T } from '../texts';
import { saveToDownloads, useFileStatus } from './FileCard';
import { FileIcon } from './FileIcon';
import { isMarkdownFile, type ViewerRef } from './rules';

/** Draws Markdown as the chat draws replies (the conversation's renderer, handed in). */
export type RenderMarkdown = (text: string) => ReactNode;

export interface ViewerReply {
  name?: string;
  content_type?: string;
  kind_label?: string;
  url?: string;
  mode?: string;
  html?: string;
  text?: string;
  note?: string;
}

/** The media address of a served path; only the two stores of stored files are loaded. */
export function viewerMediaUrl(path: unknown): string | null {
  if (typeof path !== 'string' || !/^\/(uploads|artifacts)\/[^/]/.test(path) || path.includes('..')) return null;
  return mediaUrlFromPath(path);
}

/**
 * Whether a PDF is drawn in a frame. The app window says it has a PDF viewer, but its frames may
 * load only the app's own pages, so there a PDF opens in the desktop's PDF viewer instead.
 */
export function showsPdfInline(nav: { pdfViewerEnabled?: boolean } = navigator, inAppWindow = isShell()): boolean {
  return !inAppWindow && nav.pdfViewerEnabled === true;
}

interface BodyProps {
  reply: ViewerReply;
  target: ViewerRef;
  onOpen: () => void;
  renderMarkdown?: RenderMarkdown;
}

function ViewerBody({ reply, target, onOpen, renderMarkdown }: BodyProps) {
  const src = viewerMediaUrl(reply.url);
  const name = reply.name || target.name;
  switch (reply.mode) {
    case 'html':
    case 'page':
      return <iframe className="viewer-frame" title={name} sandbox="" srcDoc={reply.html ?? ''} />;
    case 'pdf':
      if (!src || !showsPdfInline())
        return (
          <div className="viewer-note" data-testid="viewer-pdf-note">
            <p>{T.pdfInline}</p>
            <button type="button" className="kc-steel" onClick={onOpen}>
              <ExternalLink size={14} aria-hidden="true" /> {T.open}
            </button>
          </div>
        );
      return <iframe className="viewer-frame" title={name} src={src} />;
    case 'image':
      return src ? <img className="viewer-image" src={src} alt={name} /> : null;
    case 'video':
      return src ? <video className="viewer-media" src={src} controls preload="metadata" /> : null;
    case 'audio':
      return src ? <audio className="viewer-media" src={src} controls preload="metadata" /> : null;
    case 'text':
      if (renderMarkdown && isMarkdownFile(name, reply.content_type))
        return (
          <div className="viewer-markdown" data-testid="viewer-markdown">
            {renderMarkdown(reply.text ?? '')}
          </div>
        );
      return <pre className="viewer-text">{reply.text ?? ''}</pre>;
    default:
      return <p className="viewer-note">{reply.note ?? ''}</p>;
  }
}

export interface FileViewerProps {
  target: ViewerRef;
  onClose: () => void;
  renderMarkdown?: RenderMarkdown;
}

export function FileViewer({ target, onClose, renderMarkdown }: FileViewerProps) {
  const [state, setState] = useState<{ for: ViewerRef; reply?: ViewerReply; error?: string } | null>(null);
  const { status, run } = useFileStatus();
  useEffect(() => {
    let live = true;
    setState(null);
    api.viewFile<ViewerReply | null>(target.kind, target.id).then(
      (reply) => live && setState({ for: target, reply: reply ?? {} }),
      (err: unknown) => live && setState({ for: target, error: errorText(err, T.openFailed) }),
    );
    return () => {
      live = false;
    };
  }, [target]);
  const loading = state?.for !== target;
  const reply = loading ? undefined : state?.reply;
  const name = reply?.name || target.name;
  const openOutside = () =>
    void run(async () => {
      await api.openFile(target.kind, target.id, false);
      return null;
    }, T.openFailed);
  return (
    <section className="file-viewer workspace-card" aria-label={T.viewing(name)} data-testid="file-viewer">
      <header className="file-viewer-head">
        {loading ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <FileIcon contentType={reply?.content_type} name={name} />}
        <span className="file-name" title={name}>
          {name}
        </span>
        {reply?.kind_label && <span className="kind-pill">{reply.kind_label}</span>}
        <button type="button" className="icon-btn" aria-label={T.download} title={T.download} onClick={() => void run(() => saveToDownloads(target.kind, target.id), T.saveFailed)}>
          <Download size={15} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn" aria-label={T.closePreview} title={T.closePreview} onClick={onClose}>
          <X size={15} aria-hidden="true" />
        </button>
      </header>
      {status && (
        <p className={status.bad ? 'file-status bad' : 'file-status'} role="status">
          {status.text}
        </p>
      )}
      {loading ? (
        <ListSkeleton rows={3} label={T.loading} />
      ) : state?.error !== undefined ? (
        <p className="viewer-error" role="alert">
          {state.error}
        </p>
      ) : (
        reply && <ViewerBody reply={reply} target={target} onOpen={openOutside} renderMarkdown={renderMarkdown} />
      )}
    </section>
  );
}
