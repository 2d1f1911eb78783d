// Talk's dock on the main screen: the mic button, the waveform, the captions and the Talk bar.

export { TalkDock } from './TalkDock';
