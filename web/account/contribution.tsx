// What the account feature offers the main screen: its chat cards (mail and the day brief,
// feedback and the self-test, permissions) and its settings sections.

import type { Contribution, CardProps } from '../core/contribution';
import { DayActionsCard, YourDayCard } from './mail/DayCards';
import { DeliveriesCard, MoneyMonthCard, SubscriptionsCard, TrackingCard } from './mail/LifeCards';
import { MailDetailsCard, NewMailCard, StopAnnouncingCard } from './mail/MailCards';
import { MailSettings } from './mail/MailSettings';
import { MorningBriefSettings } from './mail/MorningBriefSettings';
import { FeedbackDraftCard, SelfTestCard, SelfTestEstimateCard } from './feedback/cards';
import { BugReportPanel, FeedbackPanel } from './feedback/FeedbackPanel';
import { ConnectOfferCard, MacPermissionCard, ReminderCalendarCard } from './activity/cards';
import { ActivityPanel } from './activity/ActivityPanel';
import { CloudAccountPanel } from './security/CloudAccountPanel';
import { SecurityPanel } from './security/SecurityPanel';
import { TwoStepPanel } from './security/TwoStepPanel';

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
