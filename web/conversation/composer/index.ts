// The composer and its pieces, for the main screen.

export { Composer, useChatChoices, PLACEHOLDERS, SEND_TITLES, type ComposerProps, type ComposerConversation } from './Composer';
export { DraftStore, WithDraft } from './draftStore';
export { ModeBar, markAgentExplained, AGENT_EXPLAINED_KEY, type ModeBarProps, type StopAction } from './ModeBar';
export { chatMode, turnMode, modeDividers, workingItem, safeStop, MODE_TEXT, type ChatMode, type WorkingItem } from './modes';
export { ChatChoicesStore, choicesOf, SAVE_FAILED_LINE, type Choices, type PlusData, type ChoicesBackend, type ChoicesLink } from './choices';
export { AttachmentChips } from './files/AttachmentChips';
export { displayName, processingLine, errorLines, attachmentStatus, pickFolderFiles, type Attachment } from './files/attachments';
export { classifyPaste, looksLikeFileName, pasteAction, pastedTextFile, PASTED_TEXT_NAME } from './files/paste';
export { usePasteAndDrop, type PasteAndDropOptions } from './files/usePasteAndDrop';
export {
  rememberNoticeSeenAtSignIn,
  takeNoticeSeenAtSignIn,
  acceptsAtOnce,
  readNotice,
  NOTICE_AT_SIGNIN_KEY,
  NOTICE_NEEDED_EVENT,
  type AiNoticeState,
} from './consent';
export { AiNoticeFinePrint, AiNoticeLine, useAiNotice } from './AiNoticeLine';
export { FilesBrowser, type FilesBrowserProps, type BrowserProject } from './files/FilesBrowser';
export { fileKind, type BrowserFile } from './files/filesBrowser';
