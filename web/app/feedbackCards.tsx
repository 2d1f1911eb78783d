// The chat cards of feedback and the self-test, drawn by the account feature.

import { FeedbackDraftCard, SelfTestCard, SelfTestEstimateCard } from '../account';
import { type MessageCardProps, registerCardRenderer } from '../conversation/messages';

// With no report viewer handed in, the report is reached from the Account tab of Settings.
const openReport = (props: MessageCardProps) => props.onOpenDiagnostics ?? (() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'account' })));

registerCardRenderer(['feedback_draft'], (props) => <FeedbackDraftCard card={props.card} />);
registerCardRenderer(['selftest_estimate'], (props) => (
  <SelfTestEstimateCard card={props.card} messageId={props.messageId} index={props.index} onStarted={props.onReloadMessages} />
));
registerCardRenderer(['selftest'], (props) => <SelfTestCard card={props.card} onOpen={openReport(props)} />);
