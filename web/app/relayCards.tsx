// The chat card of a remote task that waited too long, drawn by the relay's connector.

import { RelayStaleCard } from '../connectors';
import { registerCardRenderer } from '../conversation/messages';

registerCardRenderer(['relay_stale'], (props) => <RelayStaleCard card={props.card} onDone={props.onReloadMessages} />);
