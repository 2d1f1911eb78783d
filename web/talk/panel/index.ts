// Talk's settings surfaces: the voice panel shown in Settings and the dialog shown before Talk.
//
// - `<VoicePanel />` needs no props on the page (it uses the page's stores, microphone and backend);
//   `deps` swaps any of them, which tests use. It stops its own calibration and microphone check
//   when it goes away.
// - `<TalkNoticeDialog onAccept onClose />`: render it while the notice is due and the user pressed
//   Talk (`noticeDue()` from `../settings`). "I understand" stores the notice version itself and then
//   calls `onAccept` (start Talk there); "Not now", Escape or a press on the backdrop call `onClose`.
//   It renders into document.body and focuses "I understand".
// - `registerVoiceTest(test)`: the main screen registers its voice test (the answer is a sentence for
//   the user) and calls the returned function when it goes away; "Test voice" runs it, or says voice
//   isn't ready in this window when none is registered.

export { VoicePanel } from './VoicePanel';
export type { VoicePanelDeps } from './VoicePanel';
export { TalkNoticeDialog } from './NoticeDialog';
export type { TalkNoticeDialogProps } from './NoticeDialog';
export { registerVoiceTest, runVoiceTest } from './voiceTest';
export type { VoiceTest } from './voiceTest';
