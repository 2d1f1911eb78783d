// Memory and skills: the Memory settings section, the memory manager and the skills library.
export { BackToTop } from '../core/ui';
export { KeySetupDialog, KeyField, needsKeySetup } from './personalization';
// The cloud account, its security, and what the user sends us.
export { FeedbackDraftCard, SelfTestCard, SelfTestEstimateCard } from './feedback/cards';
// Permission cards, the always-allowed apps and the activity log.
export { MacPermissionCard, ConnectOfferCard, ReminderCalendarCard } from './activity/cards';
// Mail announcements, the day brief and the cards Korvi fills from the user's mail.
export { NewMailCard, StopAnnouncingCard, MailDetailsCard } from './mail/MailCards';
export { YourDayCard, DayActionsCard } from './mail/DayCards';
export { DeliveriesCard, TrackingCard, SubscriptionsCard, MoneyMonthCard } from './mail/LifeCards';
export { useMemorySkills } from './memory/memorySkills';
export { keysPrompt } from './personalization/keysPrompt';
export { summaryOf } from './skills/rules';
export { accountContribution } from './contribution';
export type { MemoryProject } from './memory/MemoryManager';
export type { MemoryHost } from './memory/MemorySection';
