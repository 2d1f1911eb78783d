// The mail and day-brief cards Korvi puts into a chat, drawn by the account feature.

import {
  DayActionsCard,
  DeliveriesCard,
  MailDetailsCard,
  MoneyMonthCard,
  NewMailCard,
  StopAnnouncingCard,
  SubscriptionsCard,
  TrackingCard,
  YourDayCard,
} from '../account';
import { registerCardRenderer } from '../conversation/messages';

registerCardRenderer(['mail_announce'], (p) => <NewMailCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} />);
registerCardRenderer(['mail_stop_confirm'], (p) => (
  <StopAnnouncingCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} />
));
registerCardRenderer(['day_actions'], (p) => <DayActionsCard card={p.card} conversationId={p.conversationId} onDone={p.onReloadMessages} />);
registerCardRenderer(['mail_details'], (p) => <MailDetailsCard card={p.card} />);
registerCardRenderer(['your_day'], (p) => <YourDayCard card={p.card} />);
registerCardRenderer(['deliveries'], (p) => <DeliveriesCard card={p.card} />);
registerCardRenderer(['tracking'], (p) => <TrackingCard card={p.card} />);
registerCardRenderer(['subscriptions'], (p) => <SubscriptionsCard card={p.card} />);
registerCardRenderer(['money_month'], (p) => <MoneyMonthCard card={p.card} />);
