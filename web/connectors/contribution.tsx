// The car, virtual-key and away-plan cards, drawn in the chat by the connectors feature.

import { AwayPlanCard, CarStatusCard, VirtualKeyCard } from '../connectors';
import { registerCardRenderer } from '../conversation/messages';

registerCardRenderer(['car_status'], (props) => <CarStatusCard card={props.card} />);
registerCardRenderer(['tesla_virtual_key'], (props) => <VirtualKeyCard card={props.card} />);
registerCardRenderer(['away_plan'], (props) => <AwayPlanCard card={props.card} />);
