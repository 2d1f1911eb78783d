// What the account feature offers the main screen: its chat cards (mail and the day brief,
// feedback and the self-test, permissions) and its settings sections.

import type { Contribution, CardProps } from '../core/contribution';
import { DayActionsCard, YourDayCard } from './mail/DayCards';
import { DeliveriesCard, MoneyMonthCard, SubscriptionsCard, TrackingCard } from './mail/LifeCards';
import { MailDetailsCard, NewMailCard, StopAnnouncingCard } from './mail/MailCards';
import { FeedbackDraftCard, SelfTestCard, SelfTestEstimateCard } from './feedback/cards';
import { ConnectOfferCard, MacPermissionCard, ReminderCalendarCard } from './activity/cards';
import { lazyPart } from '../core/ui';

// The settings sections load with the tab that shows them.
const MailSettings = lazyPart(() => import('./mail/MailSettings').then((m) => m.MailSettings));
const MorningBriefSettings = lazyPart(() => import('./mail/MorningBriefSettings').then((m) => m.MorningBriefSettings));
const FeedbackPanel = lazyPart(() => import('./feedback/FeedbackPanel').then((m) => m.FeedbackPanel));
const BugReportPanel = lazyPart(() => import('./feedback/FeedbackPanel').then((m) => m.BugReportPanel));
const ActivityPanel = lazyPart(() => import('./activity/ActivityPanel').then((m) => m.ActivityPanel));
const CloudAccountPanel = lazyPart(() => import('./security/CloudAccountPanel').then((m) => m.CloudAccountPanel));
const SecurityPanel = lazyPart(() => import('./security/SecurityPanel').then((m) => m.SecurityPanel));
const TwoStepPanel = lazyPart(() => import('./security/TwoStepPanel').then((m) => m.TwoStepPanel));

// With no report viewer handed in, the report is reached from the Account tab of Settings.
const openReport = (props: CardProps) => props.onOpenDiagnostics ?? (() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'account' })));

export const accountContribution: Contribution = {
  name: 'account',
  cards: [
    { types: ['mail_announce'], render: (p) => <NewMailCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} /> },
    { types: ['mail_stop_confirm'], render: (p) => <StopAnnouncingCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} /> },
    { types: ['day_actions'], render: (p) => <DayActionsCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} /> },
    { types: ['mail_details'], render: (p) => <MailDetailsCard card={p.card} /> },
    { types: ['your_day'], render: (p) => <YourDayCard card={p.card} /> },
    { types: ['deliveries'], render: (p) => <DeliveriesCard card={p.card} /> },
    { types: ['tracking'], render: (p) => <TrackingCard card={p.card} /> },
    { types: ['subscriptions'], render: (p) => <SubscriptionsCard card={p.card} /> },
    { types: ['money_month'], render: (p) => <MoneyMonthCard card={p.card} /> },
    { types: ['feedback_draft'], render: (p) => <FeedbackDraftCard card={p.card} /> },
    {
      types: ['selftest_estimate'],
      render: (p) => <SelfTestEstimateCard card={p.card} messageId={p.messageId} index={p.index} onStarted={p.onReloadMessages} />,
    },
    { types: ['selftest'], render: (p) => <SelfTestCard card={p.card} onOpen={openReport(p)} /> },
    { types: ['mac_permission'], render: (p) => <MacPermissionCard card={p.card} /> },
    { types: ['connect_offer'], render: (p) => <ConnectOfferCard card={p.card} /> },
    { types: ['reminder_calendar'], render: (p) => <ReminderCalendarCard card={p.card} /> },
  ],
  settings: () => ({
    account: (
      <CloudAccountPanel
        signedInExtras={
          <>
            <FeedbackPanel />
            <BugReportPanel />
          </>
        }
      />
    ),
    security: (
      <>
        <SecurityPanel />
        <TwoStepPanel />
      </>
    ),
    activity: <ActivityPanel />,
    notifications: (
      <>
        <MorningBriefSettings />
        <MailSettings />
      </>
    ),
  }),
};
