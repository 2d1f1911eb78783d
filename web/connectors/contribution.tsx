// What the connectors feature offers the main screen: the chat cards of the car, the home, the
// relay and social posts, the social post's approval, the home alert dialog, and the Phone and web tab.

import type { Contribution } from '../core/contribution';
import { AwayPlanCard, CarStatusCard, VirtualKeyCard } from './home/ChatCards';
import { HomeAlertHost } from './home/HomeAlertHost';
import { RelayStaleCard } from './relay/RelayStaleCard';
import { SocialPendingApproval, SocialSummaryInChat } from './social/SocialApproval';
import { lazyPart } from '../core/ui';

// The Phone and web tab loads when it is first shown.
const RelayPanel = lazyPart(() => import('./relay/RelayPanel').then((m) => m.RelayPanel));

export const connectorsContribution: Contribution = {
  name: 'connectors',
  cards: [
    { types: ['car_status'], render: (props) => <CarStatusCard card={props.card} /> },
    { types: ['tesla_virtual_key'], render: (props) => <VirtualKeyCard card={props.card} /> },
    { types: ['away_plan'], render: (props) => <AwayPlanCard card={props.card} /> },
    { types: ['relay_stale'], render: (props) => <RelayStaleCard card={props.card} onDone={props.onReloadMessages} /> },
    { types: ['social_post'], render: SocialSummaryInChat },
  ],
  approvals: { social_post: SocialPendingApproval },
  overlays: [HomeAlertHost],
  settings: () => ({ phone: <RelayPanel /> }),
};
