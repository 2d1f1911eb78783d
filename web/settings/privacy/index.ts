// Notifications and privacy: the two Settings sections, the usage-statistics question, the
// location question and the city lookup behind it.
export { NotificationsSection, PrivacySection } from './PrivacySection';
export { UsageChoiceDialog, UsageStatsPanel } from './usage';
export { LocationQuestion, LocationRow } from './LocationQuestion';
export { SyncRow, syncPrivacyText, type SyncHost } from './SyncRow';
export { shouldAskLocation } from './location';
export { usePrivacyPrompts, useSyncHost } from './privacyHost';
