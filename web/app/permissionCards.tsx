// The chat cards that ask for a permission, an app switched on or a reminder's calendar, drawn by the account feature.

import { ConnectOfferCard, MacPermissionCard, ReminderCalendarCard } from '../account';
import { registerCardRenderer } from '../conversation/messages';

registerCardRenderer(['mac_permission'], (props) => <MacPermissionCard card={props.card} />);
registerCardRenderer(['connect_offer'], (props) => <ConnectOfferCard card={props.card} />);
registerCardRenderer(['reminder_calendar'], (props) => <ReminderCalendarCard card={props.card} />);
