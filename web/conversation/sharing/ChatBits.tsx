// Small pieces around a chat's origin and its way out: copy, branch, the branched-from line, the
// branch mark, the imported tag, the stopped-early box and the importer entry.

import { GitBranch, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { copyText, openLink, shareItems } from '../../core/bridge';
import { track } from '../../core/usage';
import { type CopyForm, chatAsText, importedTitle, plainText } from './sharing';
import type { ChatMessage } from '../types';
import { webPage } from '../../core/webHost';

/** Copies the chat; the form used, or null when there was nothing or the pasteboard refused. */
export async function copyChat(messages: readonly ChatMessage[], form: CopyForm): Promise<CopyForm | null> {
  const text = chatAsText(messages, form);
  if (!text || !(await copyText(text))) return null;
  track('chat.copied', { as: form });
  return form;
}

export function copyResultText(result: CopyForm | null): string {
  if (result === 'markdown') return 'Chat copied as Markdown.';
  return result === 'text' ? 'Chat copied.' : "There's nothing to copy yet.";
}

export function BranchButton({ busy, onBranch }: { busy: boolean; onBranch: () => void }) {
  return (
    <button
      type="button"
      className="link-button branch-button"
      aria-label="Branch from here"
      title="Start a new chat from this point. The original stays as it is."
      disabled={busy}
      onClick={onBranch}
    >
      {busy ? (
        <>
          <Loader2 size={12} className="spin" aria-hidden="true" /> Branching…
        </>
      ) : (
        'Branch'
      )}
    </button>
  );
}

export function BranchedFromLine({ from, onOpen }: { from: unknown; onOpen: (id: string) => void }) {
  if (!from || typeof from !== 'object') return null;
  const { id, title } = from as { id?: unknown; title?: unknown };
  if (typeof id !== 'string') return null;
  if (typeof title !== 'string' || title === '')
    return <p className="branched-from muted">Branched from a chat that is no longer here</p>;
  return (
    <p className="branched-from">
      <button type="button" className="link-button" onClick={() => onOpen(id)}>
        {`Branched from ${title}`}
      </button>
    </p>
  );
}

export function BranchMark() {
  return (
    <span className="branch-mark" title="A branch of another chat" aria-label="A branch of another chat">
      <GitBranch size={12} aria-hidden="true" />
    </span>
  );
}

export function ImportedTag({ origin }: { origin: unknown }) {
  return (
    <span className="imported-tag" title={importedTitle(origin)}>
      Imported
    </span>
  );
}

const TRY_AGAIN_GUARD_MS = 1500;
const COPIED_FOR_MS = 2000;

export function StoppedEarlyBox({ text, onTryAgain }: { text: string; onTryAgain: () => void }) {
  const lastPress = useRef(0);
  const [copy, setCopy] = useState<'idle' | 'copied' | 'failed'>('idle');
  useEffect(() => {
    if (copy !== 'copied') return;
    const t = setTimeout(() => setCopy('idle'), COPIED_FOR_MS);
    return () => clearTimeout(t);
  }, [copy]);
  const tryAgain = () => {
    const now = Date.now();
    if (now - lastPress.current < TRY_AGAIN_GUARD_MS) return;
    lastPress.current = now;
    onTryAgain();
  };
  return (
    <div className="stopped-early" role="note">
      <span>Stopped early. This answer is unfinished.</span>
      <button type="button" className="retry-button" aria-label="Try again, replaces the unfinished answer" onClick={tryAgain}>
        Try again
      </button>
      <button type="button" className="link-button" aria-label="Copy the unfinished answer" onClick={() => void copyText(text).then((ok) => setCopy(ok ? 'copied' : 'failed'))}>
        {copy === 'copied' ? 'Copied' : 'Copy'}
      </button>
      {copy === 'failed' && <span className="muted">Couldn't copy</span>}
    </div>
  );
}

/** A reply to the system share sheet with its files; outside the app its text is copied instead. */
export async function shareReply(m: ChatMessage, point: { x: number; y: number }): Promise<string> {
  let files: string[] = [];
  try {
    const r = (await api.shareFiles(m.id)) as { files?: unknown } | null;
    if (Array.isArray(r?.files)) files = r.files.filter((f): f is string => typeof f === 'string');
  } catch {
    // a reply whose files cannot be listed is shared without them
  }
  const result = await shareItems(plainText(typeof m.content === 'string' ? m.content : ''), files, point);
  if (result === 'sheet') {
    track('reply.shared', { method: 'sheet' });
    return '';
  }
  return result === 'copied' ? 'Copied (no share sheet here)' : "Couldn't share";
}

export const IMPORTER_PAGE = '/settings/privacy?import=1';

/** Chats from other AI products come in through the cloud service's importer on the web. */
export function ImportChatsEntry({ signedIn }: { signedIn: boolean }) {
  const open = () => void openLink(webPage(IMPORTER_PAGE));
  if (!signedIn)
    return (
      <button type="button" className="link-button" onClick={open}>
        Import your chats on the web ↗
      </button>
    );
  return (
    <section className="import-chats">
      <h3>Import your chats</h3>
      <p className="muted">Bring your history from ChatGPT, Claude, Gemini or Grok. Importing is done on the web, where your chats are kept for every device.</p>
      <button className="kc-btn kc-dark kc-small" type="button" onClick={open}>
        Open the importer on the web ↗
      </button>
    </section>
  );
}
