export { approvalRows, readableValue, localizeTimestamps, DETAIL_LABELS, type ApprovalRequest } from './approval';
export { latestThrottle, type LatestThrottle } from './throttle';
export { mergeLiveCards, cardIdentity, LIVE_CARD_TYPES, type Card, type CardMessage } from './cards';
export { newNotifications, replyMetaParts, failedReplyText, nextPrompt, needsKeySetup, epochMs, safeStop, type PromptName, type ReplyMeta } from './chat';
export { connectorStatusLine, anyConnecting, type ConnectorLike, type StatusLine } from './connectors';
export { groupFilesByProject, fileMetaLine, fileUrl, projectName, formatSize, EVERYDAY_CHATS, type FileGroup, type FileLike } from './files';
export { ContextMeter, meterLine, meterLevel, type ContextInfo } from './ContextMeter';
export { SummaryDivider } from './SummaryDivider';
export { appPermissionState, appPermissionLine, isComputerControlApproval, alwaysAllowApp, type AppPermissionState } from './permissions';
