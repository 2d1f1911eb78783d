// The connectors page itself (catalog, search, accounts) loads when Settings shows it; what the
// main screen uses at once is exported here.
export { plainError, withNotice, connectorNotice, connectorsChanged, openWebLink, isWebAddress } from './kit/notices';
export { disabledReason, testResultText, disconnectedText, connectedText, waitingForSignIn, signInNotFinished } from './kit/texts';
export { ConnectorToast, useInlineNotice } from './kit/NoticeViews';
export { useSignInWait, SIGN_IN_WAITS } from './kit/signInWait';
export { RelayStaleCard } from './relay/RelayStaleCard';
export { CarStatusCard, VirtualKeyCard, AwayPlanCard } from './home/ChatCards';
export { HomeAlertDialog } from './home/HomeAlertDialog';
export { SocialPostApprovalCard, SocialSummaryCard } from './social/PostCards';
export type { PostDraft } from './social/rules';
export { ProjectGoogleDialog } from './projects/ProjectGoogleDialog';
export { ProjectConnectionsDialog } from './projects/ProjectConnectionsDialog';
export { ProjectSkillsDialog } from './projects/ProjectSkillsDialog';
export { useProjectDialogs } from './projects/projectDialogs';
export { useHomeHost } from './homeControl/homeHost';
export { openHomeAlert } from './home/HomeAlertHost';
export { connectorsContribution } from './contribution';
