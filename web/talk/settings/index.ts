// Talk settings and what explains Talk: the settings record and its turn rules, the chosen
// microphone, "Learn my voice level", the microphone check, the notice before talking, the
// provider-name softening, and the texts of the voice panel and the Talk bar.
//
// `talkSettings()` and `micDevice()` are the page's stores (subscribe for changes); a `Calibration`
// or `MicCheck` owns its own microphone while it runs and must be stopped when its panel goes away.

export {
  builtInTurnRule,
  DEFAULT_TALK_SETTINGS,
  HOLD_KEYS,
  holdKeyLabel,
  holdKeyMatches,
  micDevice,
  MicDeviceStore,
  readTalkSettings,
  startsWithName,
  TALK_MODES,
  talkSettings,
  TalkSettingsStore,
  turnRule,
} from './talkSettings';
export type { HoldKey, TalkMode, TalkSettings, TurnVerdict } from './talkSettings';
export { Calibration, CALIBRATION_TEXTS, calibrationButton, calibrationNote, computeCalibration, meterFill, quantile } from './calibration';
export type { CalibrationResult, CalibrationView } from './calibration';
export { MIC_ROW_TEXT, MicCheck, micChoices, micVerdict, VERDICT_TEXTS } from './micCheck';
export type { MicChoice, MicCheckView, MicVerdict } from './micCheck';
export { acceptNotice, NOTICE_DIALOG, noticeDue, noticeText } from './notice';
export { softenProviderNames } from './soften';
export { dropsLine, holdHint, panelListening, panelStatusTexts, TALK_BAR, talkBarListening, VOICE_PANEL } from './texts';
