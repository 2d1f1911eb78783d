// What the update feature offers the main screen: the About tab, loaded when first shown.

import type { Contribution } from '../core/contribution';
import { LazyUpdateAbout } from './lazy';

export const updateContribution: Contribution = {
  name: 'update',
  settings: () => ({ about: <LazyUpdateAbout /> }),
};
