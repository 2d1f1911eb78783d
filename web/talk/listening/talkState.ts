// Talk on or off, voice replies, the microphone mute, the output route, and the start sequence.

import { Notifier } from '../../core/stores';

export interface TalkState {
  talk: boolean;
  voiceReplies: boolean;
}

export type TalkEvent = 'talkOn' | 'talkOff' | 'stop' | 'leaveChat' | 'toggleVoiceReplies';

export const TALK_OFF: TalkState = { talk: false, voiceReplies: false };

export function talkReducer(state: TalkState, event: TalkEvent): TalkState {
  switch (event) {
    case 'talkOn':
      return { talk: true, voiceReplies: true };
    case 'talkOff':
    case 'stop':
    case 'leaveChat':
      return TALK_OFF;
    case 'toggleVoiceReplies':
      return { ...state, voiceReplies: !state.voiceReplies };
  }
}

/** Barge-in watching needs Talk and spoken replies both on. */
export const mayWatchBargeIn = (s: TalkState) => s.talk && s.voiceReplies;

export const talkButtonAction = (talkOn: boolean, listening: boolean, speaking: boolean): 'stop' | 'start' =>
  talkOn || listening || speaking ? 'stop' : 'start';

/** The page's microphone mute: it lasts only while Talk stays on. */
export class MicMuteStore extends Notifier {
  on = false;
  muted = false;

  setOn(flag: boolean): void {
    if (flag === this.on) return;
    this.on = flag;
    this.muted = false;
    this.changed();
  }

  setMuted(flag: boolean): void {
    if (!this.on || flag === this.muted) return;
    this.muted = flag;
    this.changed();
  }

  toggle(): void {
    this.setMuted(!this.muted);
  }

  get label(): string {
    return this.muted ? 'Unmute microphone' : 'Mute microphone';
  }
}

let pageMute: MicMuteStore | null = null;

export function micMute(): MicMuteStore {
  pageMute ??= new MicMuteStore();
  return pageMute;
}

// ---- devices ----

export type OutputRoute = 'headphones' | 'speakers' | 'unknown';

type DeviceInfo = Pick<MediaDeviceInfo, 'kind' | 'label' | 'deviceId'>;

const SPEAKER_LIKE = /speaker|soundlink|soundbar|pill|flip|charge|boom|homepod|sonos|\becho\b|display|tv\b|monitor/;
const HEADPHONE_LIKE = /headphone|airpods|earbud|earpods|headset|buds|beats|bose|sony wh|wf-|external headphones/;

export function outputRoute(devices: DeviceInfo[] | null): OutputRoute {
  const outputs = (devices ?? []).filter((d) => d.kind === 'audiooutput');
  if (!outputs.length) return 'unknown';
  const label = (outputs.find((d) => d.deviceId === 'default') ?? outputs[0]).label.toLowerCase();
  if (!label) return 'unknown';
  if (SPEAKER_LIKE.test(label)) return 'speakers';
  if (HEADPHONE_LIKE.test(label)) return 'headphones';
  return 'speakers';
}

/** An unknown device list counts as having a microphone. */
export const microphonePresent = (devices: DeviceInfo[] | null): boolean =>
  devices === null || devices.some((d) => d.kind === 'audioinput');

export const NO_MICROPHONE =
  'This computer has no microphone connected. To talk to Korvi, plug in an external mic or a headset (USB, Bluetooth or the headphone jack), then press Talk again.';

// ---- start sequence ----

export type TalkStartResult = 'cancelled' | 'no_microphone' | 'hold' | 'listening';

export interface TalkStartSteps {
  listDevices(): Promise<DeviceInfo[]>;
  showMessage(text: string): void;
  talkOn(devices: DeviceInfo[] | null): void;
  openMicrophone(): Promise<unknown>;
  waitForListener(): Promise<unknown>;
  holdMode(): boolean;
  toneHearing(): boolean;
  openToneStream(): Promise<unknown>;
  listen(): void;
  /** The chat open now; a change cancels the sequence. */
  openChat(): string | null;
}

/** Runs Talk's start; a stop (`cancel`) or a chat switch turns every later step into a no-op. */
export class TalkStarter {
  private generation = 0;

  cancel(): void {
    this.generation += 1;
  }

  async start(steps: TalkStartSteps): Promise<TalkStartResult> {
    const gen = ++this.generation;
    const chat = steps.openChat();
    const cancelled = () => gen !== this.generation || steps.openChat() !== chat;
    const quietly = async (p: () => Promise<unknown>) => {
      try {
        await p();
      } catch {
        // failures here are ignored so Talk can still fall back
      }
    };
    let devices: DeviceInfo[] | null = null;
    try {
      devices = await steps.listDevices();
    } catch {
      devices = null;
    }
    if (cancelled()) return 'cancelled';
    if (!microphonePresent(devices)) {
      steps.showMessage(NO_MICROPHONE);
      return 'no_microphone';
    }
    steps.talkOn(devices);
    await quietly(steps.openMicrophone);
    if (cancelled()) return 'cancelled';
    await quietly(steps.waitForListener);
    if (cancelled()) return 'cancelled';
    if (steps.holdMode()) return 'hold';
    if (steps.toneHearing()) {
      await quietly(steps.openToneStream);
      if (cancelled()) return 'cancelled';
    }
    steps.listen();
    return 'listening';
  }
}
