// What the packs feature offers the main screen besides its live host: the switches in Settings.

import type { Contribution } from '../core/contribution';
import { PackSwitches } from './hosts/PackSwitches';

export const packsContribution: Contribution = {
  name: 'packs',
  settings: ({ packsChanged }) => ({ capabilities: <PackSwitches onChanged={packsChanged} /> }),
};
