// The message list, its rows and card routing, for the main screen.

export { MessageList, type MessageListProps } from './MessageList';
export { MessageRow } from './MessageRow';
export { buildRenderCard, cardDestination, type RenderCardOptions, type CardDestination } from './routing';
export { MessageCard, registerCardRenderer, cardRoute, FEATURE_CARD_TYPES, type MessageCardProps, type MessageCardCallbacks } from './MessageCard';
export { ApprovalCard, type ApprovalCardProps, type ApprovalDecision } from './approval/ApprovalCard';
export { Markdown, StreamingMarkdown, type MarkdownProps } from './markdown/Markdown';
export { drawsRow, routedCards, isPageMade } from './rowRules';
export { READ_ALL_EVENT } from './FileReadNotes';
export { SKILLS_CHANGED_EVENT } from './SkillSuggest';
export type { Message, ChatFile, Card, RenderCard, RowSlots, MessageRowProps } from './types';
export { PendingApproval, pendingApprovalFor, type PendingApprovalRecord, type PendingApprovalProps, type PendingDecision } from './approval/PendingApproval';
