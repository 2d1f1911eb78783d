// What the app composes from the update feature besides the banner the entry mounts.
export { updateContribution } from './contribution';
