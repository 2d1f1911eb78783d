export { normalizePersonalSettings, sanitizePlace, parseHostList, defaultPersonalSettings, type PersonalSettings, type Place } from './record';
export { settingTexts } from './texts';
export { useSettingsHost, type SettingsHost, type SettingsHostState } from './useSettingsHost';
export { SettingsRow, SettingSwitchRow, ChoiceSegment, SaveNote, SoonPill } from './rows';
export { SettingsSection, CapabilitiesSection, TextAndMotionSection } from './sections';
