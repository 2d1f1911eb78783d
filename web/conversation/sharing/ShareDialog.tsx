// "Share this chat as a link": the check for personal details, the messages to keep, the options
// and the expiry, then the link.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { errorText } from '../../core/api';
import { copyText } from '../../core/bridge';
import { track } from '../../core/usage';
import { type Expiry, ExpiryChoice, ShareFrame } from './ShareFrame';
import {
  type ShareCheck,
  expiryText,
  flagText,
  flaggedWarning,
  imagesNote,
  isFlagged,
  messagesText,
  preview,
  readShareCheck,
} from './sharing';

export const PRIVATE_CHAT_REASON =
  "Private chats can't be shared by a link: nothing from them ever leaves this computer that way. You can still copy the chat.";
const PRIVATE_ANSWER = "Private chats can't be shared by a link: nothing from them ever leaves this computer that way. The share sheet still works.";
const EXPLANATION =
  'Anyone with the link can read the messages you keep, as they are now. The page is hidden from search engines and lives on Korvi Cloud until you stop sharing. Tool and approval cards, files, memories and connected-account data are never on it.';

interface Made {
  url: string;
  expiresAt: unknown;
  messages: number;
  copied: boolean;
}

export function ShareDialog({ chatId, privateReason, onClose }: { chatId: string; privateReason?: string | null; onClose: () => void }) {
  const [check, setCheck] = useState<ShareCheck | null>(null);
  const [error, setError] = useState('');
  const [kept, setKept] = useState<Set<string>>(new Set());
  const [images, setImages] = useState(false);
  const [showName, setShowName] = useState(false);
  const [expiry, setExpiry] = useState<Expiry>(null);
  const [sending, setSending] = useState(false);
  const [made, setMade] = useState<Made | null>(null);

  useEffect(() => {
    if (privateReason) return;
    let live = true;
    api.shareChatCheck(chatId).then(
      (r) => {
        if (!live) return;
        const c = readShareCheck(r);
        setCheck(c);
        setKept(new Set(c.messages.map((m) => m.id)));
      },
      (err: unknown) => live && setError(errorText(err)),
    );
    return () => {
      live = false;
    };
  }, [chatId, privateReason]);

  const keptMessages = check?.messages.filter((m) => kept.has(m.id)) ?? [];
  const imageCount = keptMessages.reduce((n, m) => n + m.images, 0);
  const flagged = keptMessages.filter(isFlagged).length;

  const create = async () => {
    setSending(true);
    setError('');
    try {
      const r = (await api.shareChat(chatId, {
        message_ids: keptMessages.map((m) => m.id),
        include_images: images && imageCount > 0,
        show_name: showName,
        expires_days: expiry,
        confirmed: flagged > 0,
      })) as { url?: unknown; expires_at?: unknown; messages?: unknown };
      const url = typeof r?.url === 'string' ? r.url : '';
      const copied = await copyText(url);
      track('chat.shared', { what: 'link' });
      setMade({ url, expiresAt: r?.expires_at, messages: typeof r?.messages === 'number' ? r.messages : keptMessages.length, copied });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSending(false);
    }
  };

  const toggle = (id: string) =>
    setKept((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const closeOnly = (text: string) => (
    <>
      <p>{text}</p>
      <div className="modal-actions">
        <button className="kc-btn kc-dark" type="button" onClick={onClose}>
          Close
        </button>
      </div>
    </>
  );

  const body = () => {
    if (privateReason) return closeOnly(privateReason);
    if (made)
      return (
        <>
          <p role="status">{made.copied ? 'Link copied.' : 'Link made.'}</p>
          <p className="muted">
            {expiryText(made.expiresAt)} · {messagesText(made.messages)}
          </p>
          <input className="field share-url" aria-label="Link" readOnly value={made.url} onFocus={(e) => e.currentTarget.select()} />
          <p className="muted">It's a snapshot of the chat as it is now. New messages aren't on it until you press Update link in Settings → Shared links.</p>
          <div className="modal-actions">
            <button className="kc-btn kc-dark" type="button" onClick={() => void copyText(made.url).then((ok) => setMade({ ...made, copied: ok }))}>
              Copy again
            </button>
            <button type="button" className="primary-button" onClick={onClose}>
              Done
            </button>
          </div>
        </>
      );
    if (error && !check) return closeOnly(error);
    if (!check) return <p aria-busy="true">Checking the chat…</p>;
    if (check.private) return closeOnly(check.message ?? PRIVATE_ANSWER);
    const n = check.messages.length;
    return (
      <>
        <p className="muted">{EXPLANATION}</p>
        <div className="share-pick">
          <span>{`${keptMessages.length} of ${n} messages`}</span>
          <button type="button" className="link-button" onClick={() => setKept(new Set(check.messages.map((m) => m.id)))}>
            All
          </button>
          <button type="button" className="link-button" onClick={() => setKept(new Set())}>
            None
          </button>
        </div>
        <ul className="share-messages">
          {check.messages.map((m) => {
            const flag = flagText(m);
            return (
              <li key={m.id} className={flag ? 'flagged' : undefined}>
                <label>
                  <input
                    className="kc-check"
                    type="checkbox"
                    checked={kept.has(m.id)}
                    aria-label={m.role === 'user' ? 'Share this message from you' : 'Share this reply from Korvi'}
                    onChange={() => toggle(m.id)}
                  />
                  <strong>{m.role === 'user' ? 'You' : 'Korvi'}</strong> {preview(m.text)}
                  {imagesNote(m.images)}
                </label>
                {flag && <p className="share-flag">{flag}</p>}
              </li>
            );
          })}
        </ul>
        {imageCount > 0 && (
          <label className="share-option">
            <input className="kc-check" type="checkbox" checked={images} onChange={(e) => setImages(e.currentTarget.checked)} /> Include images
            <span className="muted"> {images ? `${imageCount} will be uploaded with the page and deleted with it` : 'Without this they show as “Image not shared”'}</span>
          </label>
        )}
        <label className="share-option">
          <input className="kc-check" type="checkbox" checked={showName} onChange={(e) => setShowName(e.currentTarget.checked)} /> Show my first name
          <span className="muted"> so “Continue in Korvi” says “Shared by …”</span>
        </label>
        <ExpiryChoice value={expiry} onChange={setExpiry} />
        {flagged > 0 && <p className="share-warning">{flaggedWarning(flagged)}</p>}
        {error && (
          <p className="memory-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button className="kc-btn kc-dark" type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary-button" disabled={sending || keptMessages.length === 0} onClick={() => void create()}>
            {flagged > 0 ? 'Share anyway' : 'Create link'}
          </button>
        </div>
      </>
    );
  };

  return (
    <ShareFrame title="Share this chat as a link" onClose={onClose}>
      {body()}
    </ShareFrame>
  );
}
