// The form at the foot of the chat: notice line, mode bar, attachments, the text box with its "+"
// menu and send button, and window-wide paste and drop of files.

import { ArrowUp, Square } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode, type RefObject } from 'react';
import { api } from '../../core/apiTable';
import { AiNoticeLine } from './AiNoticeLine';
import { AttachmentChips } from './files/AttachmentChips';
import { attachmentStatus, pickFolderFiles, type Attachment } from './files/attachments';
import { ChatChoicesStore, type ChoicesLink, type PlusData } from './choices';
import type { DraftStore } from './draftStore';
import { COMPOSER_MAX_HEIGHT, fitToText } from './grow';
import { ModeBar, type StopAction } from './ModeBar';
import { chatMode, type ChatMode } from './modes';
import { PlusMenu } from './PlusMenu';
import { usePasteAndDrop } from './files/usePasteAndDrop';
import './composer.css';

export interface ComposerConversation {
  id: string;
  is_private?: boolean;
  mode?: unknown;
  agent_mode?: unknown;
}

export interface ComposerProps {
  /** The text; a key press changes it without drawing the composer (or anything else) again. */
  draft: DraftStore;
  /** Submit: Enter or the send button with text or attachments. */
  onSend: () => void;
  /** The send button while a reply runs and the box is empty. */
  onStop: () => void;
  replyRunning: boolean;
  /** The upload progress line; non-empty while uploading. */
  uploadLine: string;
  /** The attached files of the open chat. */
  attachments: readonly Attachment[];
  onAttach: (files: File[]) => void;
  onRemoveAttachment: (id: string) => void;
  conversation: ComposerConversation | null;
  inputRef: RefObject<HTMLTextAreaElement | null>;
  /** The send path waits on these choices before sending (false: "That choice couldn't be saved, ..."), and carries a private chat's. */
  registerChoicesSettled: (choices: ChoicesLink | null) => void;
  /** Defaults to the conversation's mode. */
  mode?: ChatMode;
  /** The mode change of the main screen; without it the mode bar is not shown. */
  onModeChange?: (mode: ChatMode) => void;
  modeLocked?: boolean;
  stopAction?: StopAction | null;
  /** AI mode "cloud": the AI-services notice line may show. */
  cloudMode?: boolean;
  /** A pack screen covers the chat (no notice line then). */
  packCovers?: boolean;
  /** Voice is allowed and a Talk caption is showing: the placeholder is empty. */
  captionShowing?: boolean;
  /** Paste and drop are handled while the main screen is enabled. */
  enabled?: boolean;
  /** Shows a line in the screen's error banner (the folder note). */
  onError?: (text: string) => void;
  /** Opens Settings at Connectors; false when that could not be done from here. */
  onOpenConnectors?: () => boolean;
  /** Moves the open chat to a project (null: Everyday chats), then reloads the lists. */
  onMoveChat?: (projectId: string | null) => Promise<unknown> | void;
  /** The hidden file chooser, for the main screen's ⌘U. */
  filesInputRef?: RefObject<HTMLInputElement | null>;
  /** The model picker in the composer row. */
  modelPicker?: ReactNode;
  /** The context meter, beside the model picker. */
  contextMeter?: ReactNode;
  /** Opens the skills dialog from the "+" menu. */
  onManageSkills?: () => void;
  /** Talk controls above the box. */
  talkControls?: ReactNode;
}

export const PLACEHOLDERS = {
  private: 'Message Korvi privately…',
  agent: "Give Korvi a goal; he plans it and keeps going until it's done",
  chat: 'Message Korvi',
} as const;

export const SEND_TITLES = {
  waiting: 'Waiting for the attached file to finish opening',
  interject: 'Tell Korvi now (Enter) — he hears you between steps',
  send: 'Send (Enter)',
  stop: 'Stop what Korvi is doing (he finishes the step in hand and says what was done)',
} as const;

// The parts around the box are drawn again only when their own inputs change; a key press draws
// none of them (the send button follows only whether the box is empty).
const NoticeLine = memo(AiNoticeLine);
const Modes = memo(ModeBar);
const Chips = memo(AttachmentChips);
const Plus = memo(PlusMenu);

/** The chooser's files; the chooser is cleared so the same file can be chosen again. */
function takeChosen(input: HTMLInputElement): File[] {
  const list = [...(input.files ?? [])];
  input.value = '';
  return list;
}

/** One choices store per open chat; a new chat starts a fresh one. */
export function useChatChoices(conversation: ComposerConversation | null): ChatChoicesStore {
  const id = conversation?.id ?? null;
  const privateChat = conversation?.is_private === true;
  return useMemo(
    () =>
      new ChatChoicesStore(
        {
          load: (place) => api.plusMenu(place ? { conversation_id: place } : {}) as Promise<PlusData>,
          save: (place, choices) => api.setPlus(place, choices),
        },
        id,
        privateChat,
      ),
    [id, privateChat],
  );
}

/**
 * Keeps the box and the store in step without drawing the composer: the user's keys go from the
 * box to the store, text set elsewhere (a prompt, a sent message) from the store to the box, and
 * the box fits itself to either.
 */
function useTextBox(draft: DraftStore, inputRef: RefObject<HTMLTextAreaElement | null>): void {
  useLayoutEffect(() => {
    let fitted: string | null = null;
    const sync = () => {
      const box = inputRef.current;
      if (!box) return;
      const text = draft.text;
      if (box.value !== text) box.value = text;
      fitToText(box, COMPOSER_MAX_HEIGHT, fitted !== null && text.startsWith(fitted));
      fitted = text;
    };
    sync();
    return draft.subscribe(sync);
  }, [draft, inputRef]);
}

export function Composer(props: ComposerProps) {
  const { draft, replyRunning, attachments, conversation, inputRef } = props;
  // Only whether there is text changes what the composer shows around the box.
  const empty = useSyncExternalStore(draft.subscribe, () => draft.text.trim() === '');
  useTextBox(draft, inputRef);
  const privateChat = conversation?.is_private === true;
  const mode = props.mode ?? chatMode(conversation);
  const store = useChatChoices(conversation);
  const files = useRef<HTMLInputElement>(null);
  const folder = useRef<HTMLInputElement>(null);
  const [folderNote, setFolderNote] = useState('');

  const { registerChoicesSettled } = props;
  useEffect(() => {
    registerChoicesSettled(store);
    return () => registerChoicesSettled(null);
  }, [store, registerChoicesSettled]);

  const insertText = (text: string) => {
    const next = draft.text + text;
    draft.set(next);
    const box = inputRef.current;
    if (box) {
      box.focus();
      // The caret goes to the end once the new text is in the box.
      requestAnimationFrame(() => box.setSelectionRange(next.length, next.length));
    }
  };
  const { dragging } = usePasteAndDrop({ enabled: props.enabled ?? true, composer: inputRef, onFiles: props.onAttach, insertText });

  const uploading = props.uploadLine !== '';
  const processing = attachments.some((f) => attachmentStatus(f) === 'processing');
  const stopMode = replyRunning && empty;
  const disabled = !stopMode && (uploading || processing || (empty && attachments.length === 0));
  const title = stopMode ? SEND_TITLES.stop : processing ? SEND_TITLES.waiting : replyRunning ? SEND_TITLES.interject : SEND_TITLES.send;
  const placeholder = props.captionShowing ? '' : privateChat ? PLACEHOLDERS.private : mode === 'agent' ? PLACEHOLDERS.agent : PLACEHOLDERS.chat;

  const pickFiles = useCallback(() => files.current?.click(), []);
  const pickFolderDialog = useCallback(() => folder.current?.click(), []);
  const pickFolder = (list: File[]) => {
    const { kept, note } = pickFolderFiles(list);
    setFolderNote(note ?? '');
    if (note) props.onError?.(note);
    if (kept.length) props.onAttach(kept);
  };

  return (
    <>
      {dragging && (
        <div className="drop-overlay" data-testid="drop-overlay">
          Drop files to attach them
        </div>
      )}
      <form
        className="composer"
        data-tour="chat-box"
        onSubmit={(e) => {
          e.preventDefault();
          if (stopMode) props.onStop();
          else if (!disabled) props.onSend();
        }}
      >
        <NoticeLine active={(props.cloudMode ?? false) && !props.packCovers} />
        {props.talkControls}
        {props.onModeChange && (
          <Modes mode={mode} onChange={props.onModeChange} privateChat={privateChat} locked={props.modeLocked} stop={props.stopAction} />
        )}
        <Chips files={attachments} onRemove={props.onRemoveAttachment} />
        {folderNote && !props.onError && (
          <p className="attachment-error" role="alert">
            {folderNote}
          </p>
        )}
        <div className="composer-box">
          <Plus
            store={store}
            disabled={replyRunning}
            uploading={uploading}
            privateChat={privateChat}
            chatOpen={conversation !== null}
            onOpenConnectors={props.onOpenConnectors}
            onMoveChat={props.onMoveChat}
            onManageSkills={props.onManageSkills}
            onPickFiles={pickFiles}
            onPickFolder={pickFolderDialog}
          />
          {mode === 'agent' && !privateChat && <span className="agent-mark">Agent mode</span>}
          <textarea
            ref={inputRef}
            className="composer-input"
            aria-label="Message"
            rows={2}
            // Only an empty box shows it; without one the engine has no placeholder to restyle per key.
            placeholder={empty ? placeholder : undefined}
            onChange={(e) => draft.set(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                e.currentTarget.form?.requestSubmit();
              }
            }}
          />
          {props.modelPicker}
          {props.contextMeter}
          <button
            type="submit"
            className={stopMode ? 'send-button composer-send stop' : 'send-button composer-send'}
            title={title}
            aria-label={stopMode ? 'Stop' : replyRunning ? 'Tell Korvi now' : 'Send'}
            disabled={disabled}
          >
            {stopMode ? <Square size={14} aria-hidden="true" /> : <ArrowUp size={16} aria-hidden="true" />}
          </button>
        </div>
        <input
          ref={(el) => {
            files.current = el;
            if (props.filesInputRef) props.filesInputRef.current = el;
          }}
          type="file"
          multiple
          hidden
          data-testid="file-chooser"
          onChange={(e) => {
            const list = takeChosen(e.currentTarget);
            if (list.length) props.onAttach(list);
          }}
        />
        <input
          ref={(el) => {
            folder.current = el;
            // Whole-folder picking is not in React's typed attributes.
            el?.setAttribute('webkitdirectory', '');
          }}
          type="file"
          multiple
          hidden
          data-testid="folder-chooser"
          onChange={(e) => pickFolder(takeChosen(e.currentTarget))}
        />
      </form>
    </>
  );
}
