// Personalization and own keys: the Personalization tab and the first-launch key prompt.
export type { PersonalizationPageProps } from './PersonalizationPage';
export { PersonalToggle } from './parts';
export { KeySetupDialog, KeyField, type KeySetupDialogProps } from './KeySetupDialog';
export { needsKeySetup } from '../../core/helpers';
