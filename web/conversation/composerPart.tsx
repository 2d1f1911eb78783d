// The composer as the main screen uses it. This is the one place the main screen meets the
// composer component, so a change of its props stays here.

import type { RefObject } from 'react';
import type { ChatFile, Conversation } from './types';

export interface ChatComposerProps {
  draft: string;
  setDraft: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
  replyRunning: boolean;
  uploadLine: string;
  attachments: ChatFile[];
  onAttach: (files: File[]) => void;
  onRemoveAttachment: (id: string) => void;
  conversation: Conversation | null;
  inputRef: RefObject<HTMLTextAreaElement | null>;
  /** The composer hands over how the send path waits for the chat's pending choices. */
  registerChoicesSettled: (settled: (() => Promise<boolean>) | null) => void;
}

export function ChatComposer(props: ChatComposerProps) {
  const { draft, setDraft, onSend, onStop, replyRunning, uploadLine, attachments, onAttach, conversation, inputRef } = props;
  const busy = uploadLine !== '' || attachments.some((f) => (f.extraction_status ?? f.status) === 'processing');
  const stopping = replyRunning && draft.trim() === '';
  return (
    <form
      className="composer"
      onSubmit={(e) => {
        e.preventDefault();
        if (stopping) onStop();
        else onSend();
      }}
    >
      <input
        type="file"
        multiple
        aria-label="Add files or photos"
        onChange={(e) => {
          const files = [...(e.currentTarget.files ?? [])];
          e.currentTarget.value = '';
          if (files.length) onAttach(files);
        }}
      />
      <textarea
        ref={inputRef}
        className="composer-input"
        aria-label="Message"
        rows={2}
        placeholder={conversation?.is_private ? 'Message Korvi privately…' : 'Message Korvi'}
        value={draft}
        onChange={(e) => setDraft(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            e.currentTarget.form?.requestSubmit();
          }
        }}
      />
      <button
        type="submit"
        className="composer-send"
        aria-label={stopping ? 'Stop' : replyRunning ? 'Tell Korvi now' : 'Send'}
        disabled={!stopping && (busy || (draft.trim() === '' && attachments.length === 0))}
      >
        {stopping ? 'Stop' : 'Send'}
      </button>
    </form>
  );
}
