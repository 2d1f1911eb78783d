// What the app composes from the packs feature.

import './packs.css';

export { packsClient } from './client';
export { usePacks } from './usePacks';
export { usePackEvents } from './events';
export { packRegistry, packCardTypes, packIdOfCard, type PackRegistry } from './registry';
export { PackEntries } from './hosts/PackEntries';
export { PackScreenHost } from './hosts/PackScreenHost';
export { PackCardHost } from './hosts/PackCardHost';
export { PackBellThumb } from './hosts/PackBellThumb';
export { PackOffNotice } from './hosts/PackOffNotice';
export { PackSwitches } from './hosts/PackSwitches';
export { packTargetOf, isQuietEntry } from './targets';
export { relativeTime } from './time';
export type { Pack, PackCard, PackContext, PackTarget } from './types';
export { usePacksHost, PACKS_SETTINGS_TAB, type PacksHost, type PacksHostDeps } from './hosts/packsHost';
export { packsContribution } from './contribution';
