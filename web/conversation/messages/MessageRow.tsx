// One stored or page-made message: badge, text, attachments, notes, cards and the meta line.

import { FileText, Globe, Image as ImageIcon, RotateCcw } from 'lucide-react';
import { Fragment, memo } from 'react';
import { mediaUrl } from '../../core/api';
import { replyMetaParts } from '../../core/helpers';
import { AssistantBadge, UserBadge } from '../../core/ui';
import { FileReadNotes } from './FileReadNotes';
import { useLiveText } from './liveReply';
import { Markdown, StreamingMarkdown } from './markdown/Markdown';
import { showSource } from '../replies';
import {
  attachedFiles,
  branchNotes,
  drawsRow,
  fileReadCards,
  isImageFile,
  offersReplyActions,
  offersSecondOpinion,
  replyTime,
  routedCards,
  stoppedByUser,
  usedBrowser,
} from './rowRules';
import type { Message, MessageRowProps } from './types';
import { VIEW_FILE_EVENT } from './viewFile';
import './messages.css';

/** Under a reply the user stopped, so it does not read as a finished answer. */
const STOPPED_NOTE = 'Stopped';

function ModeDivider({ mode }: { mode: 'agent' | 'chat' }) {
  const label = mode === 'agent' ? 'Agent mode from here' : 'Back to chat';
  return (
    <div className="mode-divider" role="separator" aria-label={label} data-testid="mode-divider">
      <span>{mode === 'agent' ? 'Agent' : 'Back to chat'}</span>
    </div>
  );
}

function ReplyLine({ message, showModel }: { message: Message; showModel: boolean }) {
  const parts = showModel ? replyMetaParts(message) : ['Korvi'];
  const time = replyTime(message.created_at);
  return <span className="reply-line">{[...parts, ...(time ? [time] : [])].join(' · ')}</span>;
}

/** The streaming reply: drawn from the live text, so a delta redraws this and nothing else. */
function LiveMarkdown({ id, text, sources }: { id: string; text: string; sources?: unknown }) {
  return <StreamingMarkdown text={useLiveText(id, text)} sources={sources} onCite={(n) => showSource(id, n)} />;
}

function UserAttachments({ message, files }: Pick<MessageRowProps, 'message' | 'files'>) {
  const attached = attachedFiles(message, files);
  if (attached.length === 0) return null;
  return (
    <div className="message-attachments">
      {attached.map((f) => {
        // A sent file opens in the workspace viewer, its picture and its chip alike.
        const view = () => window.dispatchEvent(new CustomEvent(VIEW_FILE_EVENT, { detail: { kind: 'upload', id: f.id, name: f.name ?? '' } }));
        return (
          <Fragment key={f.id}>
            {isImageFile(f) && f.storage_key && (
              <button type="button" className="kc-plain attachment-open" aria-label={`View ${f.name ?? ''}`} title={`View ${f.name ?? ''}`} onClick={view}>
                <img className="attachment-preview" src={mediaUrl('uploads', f.storage_key)} alt={f.name ?? ''} loading="lazy" />
              </button>
            )}
            <button type="button" className="chip attachment-chip" title={`View ${f.name ?? ''}`} onClick={view}>
              {isImageFile(f) ? <ImageIcon size={13} aria-hidden="true" /> : <FileText size={13} aria-hidden="true" />} {f.name ?? ''}
            </button>
          </Fragment>
        );
      })}
    </div>
  );
}

function MessageRowView(props: MessageRowProps) {
  const { message: m, renderCard, slots = {}, showModel = true } = props;
  if (!drawsRow(m)) return null;
  const assistant = m.role === 'assistant';
  const opinions = props.after ?? (assistant ? slots.opinions?.(m) : null) ?? null;
  const askOpinion = props.onSecondOpinion ?? (opinions === null && offersReplyActions(m) ? slots.askOpinion : undefined);
  const raw = typeof m.content === 'string' ? m.content : '';
  const content = m.failed && slots.softenFailedText ? slots.softenFailedText(raw) : raw;
  const streaming = m.id.startsWith('streaming-');
  const skills = Array.isArray(m.used_skills) ? m.used_skills.filter((s) => typeof s === 'string') : [];
  const notes = branchNotes(m);
  return (
    <>
      {props.divider && <ModeDivider mode={props.divider} />}
      <div
        className={`message-row ${assistant ? 'assistant' : 'user'}${streaming ? ' streaming' : ''}${m.failed ? ' failed' : ''}`}
        data-message-id={m.id}
        role={m.failed ? 'alert' : undefined}
      >
        {assistant ? <AssistantBadge /> : <UserBadge name={props.userName} />}
        <div className="message-body">
          <div className="message-card chat-text">
            {assistant && m.research && slots.research?.(m)}
            {assistant && <FileReadNotes cards={fileReadCards(m)} />}
            {assistant ? (
              content &&
              (streaming ? (
                <LiveMarkdown id={m.id} text={content} sources={m.sources ?? undefined} />
              ) : (
                <Markdown text={content} sources={m.sources ?? undefined} onCite={(n) => showSource(m.id, n)} />
              ))
            ) : (
              <p className="user-text">{content}</p>
            )}
            {!assistant && <UserAttachments message={m} files={props.files} />}
            {notes.map((n, i) => (
              <p key={i} className="branch-note muted" data-testid="branch-note">
                {n}
              </p>
            ))}
            {m.failed && m.retry_text && props.onRetry && (
              <button type="button" className="retry-button" onClick={() => props.onRetry?.(m)}>
                <RotateCcw size={13} aria-hidden="true" /> Try again
              </button>
            )}
            {stoppedByUser(m) && (
              <p className="stopped-note muted" data-testid="stopped-note">
                {STOPPED_NOTE}
              </p>
            )}
            {assistant &&
              m.stopped_early &&
              props.onTryAgain &&
              (slots.stoppedEarly ? (
                slots.stoppedEarly(m)
              ) : (
                <button type="button" className="retry-button" disabled={props.tryAgainBusy} onClick={() => props.onTryAgain?.(m)}>
                  <RotateCcw size={13} aria-hidden="true" /> Try again
                </button>
              ))}
          </div>
          {assistant && (
            <>
              {slots.sources?.(m)}
              {usedBrowser(m) && (
                <button type="button" className="chip browser-chip" onClick={props.onShowBrowser}>
                  <Globe size={13} aria-hidden="true" /> Used Korvi's browser · Show
                </button>
              )}
              {slots.review?.(m)}
              {opinions}
              {routedCards(m).map(({ card, index }) => (
                <Fragment key={index}>{renderCard(card, index, m)}</Fragment>
              ))}
              {skills.length > 0 && <p className="used-skills muted">{`Using skill: ${skills.join(', ')}`}</p>}
            </>
          )}
          {slots.activity?.(m)}
          <div className="message-meta">
            {assistant ? (slots.replyLine ? slots.replyLine(m) : <ReplyLine message={m} showModel={showModel} />) : null}
            {offersReplyActions(m) && slots.replyActions?.(m)}
            {!assistant && props.onBranch && (
              <button type="button" className="link-button" disabled={props.branching} onClick={() => props.onBranch?.(m)}>
                Branch
              </button>
            )}
            {assistant && offersSecondOpinion(m) && askOpinion && (
              <button type="button" className="link-button second-opinion" onClick={() => askOpinion(m)}>
                {' Get a second opinion'}
              </button>
            )}
          </div>
        </div>
      </div>
    </>
  );
}

/**
 * One message. Memoised: while a reply streams only its own row is drawn again, provided the
 * main screen keeps the other messages, `files` and callbacks stable.
 */
export const MessageRow = memo(MessageRowView);
