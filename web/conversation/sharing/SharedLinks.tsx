// The chats and replies the user shared as links: update (chats), copy and stop sharing each one.

import { useCallback, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { copyText } from '../../core/bridge';
import { useConfirm } from '../../core/confirm';
import { track } from '../../core/usage';
import { StatusLines } from '../../core/ui';
import { type SharedChatLink, expiryText, flagText, linkMeta, readShareCheck, readSharedChats } from './sharing';
import { type SharedReply, readSharedReplies, sharedReplyMeta } from './replyShare';

/** The confirmation body for new messages that carry personal details. */
export function newMessagesBody(newMessages: unknown): string {
  const checked = readShareCheck({ messages: newMessages }).messages.filter((m) => flagText(m) !== '');
  const n = checked.length;
  const head = `${n} new ${n === 1 ? 'message has' : 'messages have'} personal details or came from your connected accounts.`;
  const lines = checked.slice(0, 5).map((m) => `${m.role === 'user' ? 'You' : 'Korvi'}: ${m.text.slice(0, 80)} (${flagText(m)})`);
  return [head, ...lines].join('\n');
}

export const SHARED_LINKS_TEXT = {
  loading: 'Loading…',
  intro: 'Chats and replies you shared with a link. Korvi Cloud keeps only these pages, and deletes each one when you stop sharing or it expires.',
  signedOut: 'Sign in to your Korvi account (Settings → Account) to share links.',
  empty: "You haven't shared any links. Use Share → Copy link under a reply, or Share chat at the top of a chat.",
} as const;

export function SharedChatLinks() {
  const [links, setLinks] = useState<SharedChatLink[]>([]);
  const [replies, setReplies] = useState<SharedReply[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [signedIn, setSignedIn] = useState(true);
  const [error, setError] = useState('');
  const [note, setNote] = useState('');
  const confirm = useConfirm();

  const load = useCallback(() => {
    api.sharedLinks().then(
      (r) => {
        setLinks(readSharedChats(r));
        setReplies(readSharedReplies(r));
        setSignedIn((r as { signed_in?: unknown } | null)?.signed_in !== false);
        setLoaded(true);
      },
      (err: unknown) => {
        setError(errorText(err));
        setLinks([]);
        setReplies([]);
        setLoaded(true);
      },
    );
  }, []);
  useEffect(load, [load]);

  const update = async (link: SharedChatLink) => {
    setError('');
    try {
      const check = (await api.shareChatUpdateCheck(link.id)) as { needs_confirm?: unknown; new_messages?: unknown } | null;
      const needs = check?.needs_confirm === true;
      if (needs && !(await confirm({ title: 'Share the new messages anyway?', body: newMessagesBody(check?.new_messages), confirmLabel: 'Share anyway' }))) return;
      await api.shareChatUpdate(link.id, needs);
      track('chat.shared', { what: 'update' });
      setNote(`“${link.title}” updated. The link is the same.`);
      load();
    } catch (err) {
      setError(errorText(err));
    }
  };

  const copy = async (link: { url: string }) => setNote((await copyText(link.url)) ? 'Link copied.' : "Couldn't copy.");

  const stopReply = async (reply: SharedReply) => {
    const yes = await confirm({
      title: 'Stop sharing this reply?',
      body: "The page is deleted at once. Anyone with the link will see that it isn't shared any more.",
      confirmLabel: 'Stop sharing',
      danger: true,
    });
    if (!yes) return;
    try {
      await api.stopSharing(reply.id);
      setReplies((old) => old.filter((r) => r.id !== reply.id));
    } catch (err) {
      setError(errorText(err));
    }
  };

  const stop = async (link: SharedChatLink) => {
    const yes = await confirm({
      title: 'Stop sharing this chat?',
      body: "The page is deleted at once. Anyone with the link will see that it isn't shared any more.",
      confirmLabel: 'Stop sharing',
      danger: true,
    });
    if (!yes) return;
    try {
      await api.stopSharingChat(link.id);
      load();
    } catch (err) {
      setError(errorText(err));
    }
  };

  if (!loaded) return <p className="muted">{SHARED_LINKS_TEXT.loading}</p>;
  const nothing = links.length === 0 && replies.length === 0;
  return (
    <section className="shared-chat-links" data-testid="shared-chat-links">
      <p className="settings-copy">{SHARED_LINKS_TEXT.intro}</p>
      {!signedIn && <p className="muted">{SHARED_LINKS_TEXT.signedOut}</p>}
      <StatusLines status={note} problem={error} />
      {signedIn && nothing && !error && <p className="muted">{SHARED_LINKS_TEXT.empty}</p>}
      {links.length > 0 && <h3>Chats</h3>}
      <ul>
        {links.map((link) => (
          <li key={link.id} className="shared-link-row">
            <div>
              <strong>{link.title}</strong>
              <p className="muted">
                {linkMeta(link)} · {expiryText(link.expires_at)}
              </p>
            </div>
            <div className="shared-link-actions">
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void update(link)}>
                Update link
              </button>
              <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void copy(link)}>
                Copy link
              </button>
              <button type="button" className="kc-btn kc-dark kc-danger" onClick={() => void stop(link)}>
                Stop sharing
              </button>
            </div>
          </li>
        ))}
      </ul>
      {replies.length > 0 && (
        <>
          <h3>Replies</h3>
          <ul>
            {replies.map((reply) => (
              <li key={reply.id} className="shared-link-row">
                <div>
                  <strong>{reply.preview || 'A reply'}</strong>
                  <p className="muted">{sharedReplyMeta(reply)}</p>
                </div>
                <div className="shared-link-actions">
                  <button className="kc-btn kc-dark kc-small" type="button" onClick={() => void copy(reply)}>
                    Copy link
                  </button>
                  <button type="button" className="kc-btn kc-dark kc-danger" onClick={() => void stopReply(reply)}>
                    Stop sharing
                  </button>
                </div>
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
