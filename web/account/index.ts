// Memory and skills: the Memory settings section, the memory manager and the skills library.
export { MemorySection, type MemoryHost } from './memory/MemorySection';
export { MemoryManager, type MemoryProject } from './memory/MemoryManager';
export { SkillsLibrary } from './skills/SkillsLibrary';
export { BackToTop } from '../core/ui';
export { PersonalizationPage, KeySetupDialog, KeyField, needsKeySetup, type PersonalizationPageProps } from './personalization';
// The cloud account, its security, and what the user sends us.
export { CloudAccountPanel } from './security/CloudAccountPanel';
export { SecurityPanel } from './security/SecurityPanel';
export { TwoStepPanel } from './security/TwoStepPanel';
export { FeedbackPanel, BugReportPanel } from './feedback/FeedbackPanel';
export { FeedbackDraftCard, SelfTestCard, SelfTestEstimateCard } from './feedback/cards';
// Permission cards, the always-allowed apps and the activity log.
export { ActivityPanel } from './activity/ActivityPanel';
export { MacPermissionCard, ConnectOfferCard, ReminderCalendarCard } from './activity/cards';
// Mail announcements, the day brief and the cards Korvi fills from the user's mail.
export { NewMailCard, StopAnnouncingCard, MailDetailsCard } from './mail/MailCards';
export { YourDayCard, DayActionsCard } from './mail/DayCards';
export { DeliveriesCard, TrackingCard, SubscriptionsCard, MoneyMonthCard } from './mail/LifeCards';
export { MorningBriefSettings } from './mail/MorningBriefSettings';
export { MailSettings } from './mail/MailSettings';
export { useMemorySkills } from './memory/memorySkills';
export { keysPrompt } from './personalization/keysPrompt';
export { summaryOf } from './skills/rules';
export { accountContribution } from './contribution';
