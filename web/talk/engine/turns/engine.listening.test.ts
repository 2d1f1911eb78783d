import { beforeEach, describe, expect, it, vi } from 'vitest';
import { postVoiceEvent } from '../../../core/streams';
import { fakeClock, type FakeClock } from '../../input/fakeClock.testkit';
import type { SttTurnHandlers } from '../../input';
import { acceptNotice, talkSettings } from '../../settings';
import type { TalkEngine } from '../engine';
import { attachedEngine } from '../engine.testkit';

vi.mock('../../../core/apiTable', () => ({
  api: new Proxy({} as Record<string, unknown>, {
    get: (target, name: string) => (target[name] ??= vi.fn(async () => ({}))),
  }),
}));
vi.mock('../../../core/streams', async (original) => ({
  ...(await original<typeof import('../../../core/streams')>()),
  postVoiceEvent: vi.fn(),
  warmSpeech: vi.fn(),
  warmTurn: vi.fn(),
}));
vi.mock('../../../core/usage', async (original) => ({ ...(await original<typeof import('../../../core/usage')>()), track: vi.fn() }));

// The microphone and the listening socket, with the socket usable from `readyAt` on.
const h = vi.hoisted(() => {
  const state = { now: () => 0, readyAt: 0, turn: null as SttTurnHandlers | null };
  const socket = {
    usable: true,
    inTurn: false,
    begin: (t: SttTurnHandlers) => void (state.turn = t),
    sendAudio: () => {},
    commit: () => {},
    end: () => void (state.turn = null),
    discard: () => void (state.turn = null),
  };
  const capture = {
    hooks: {},
    contextRate: 48_000,
    settings: { echoCancellation: true, noiseSuppression: true, autoGainControl: true, sampleRate: 48_000 },
    setMuted: () => {},
    setStreamAudio: vi.fn((_sink: unknown, _ms?: number) => 0),
    clearPreRoll: () => {},
    close: () => {},
  };
  const keeper = {
    status: { engine: 'connecting' },
    isRunning: false,
    start: async () => void (keeper.isRunning = true),
    current: () => (state.now() >= state.readyAt ? socket : null),
    stop: () => {},
  };
  return { state, capture, keeper };
});

vi.mock('../../input', async (original) => ({
  ...(await original<typeof import('../../input')>()),
  MicCapture: { open: async () => h.capture },
  pageKeeper: () => h.keeper,
}));

let clock: FakeClock;
let sent: string[];

function engine(): TalkEngine {
  return attachedEngine(clock, { send: (text) => void sent.push(text) });
}

const preRolls = () => h.capture.setStreamAudio.mock.calls.filter((c) => c[0] !== null).map((c) => c[1]);

beforeEach(() => {
  clock = fakeClock(10_000);
  h.state.now = () => clock.now();
  h.capture.setStreamAudio.mockClear();
  h.keeper.isRunning = false;
  sent = [];
  localStorage.clear();
  acceptNotice();
  talkSettings().update({ mode: 'hands_free' });
  vi.stubGlobal(
    'webkitSpeechRecognition',
    class {
      static made = 0;
      constructor() {
        (this.constructor as unknown as { made: number }).made += 1;
      }
      start() {}
      stop() {}
      abort() {}
    },
  );
});

describe("Korvi's own listening", () => {
  it.each([
    ['ready at once', 0, [1_500, 1_500]],
    ['ready after 400 ms', 400, [4_000, 1_500]],
  ])('with the listener %s, the first turn and the next attach %j ms of pre-roll', async (_n, readyAfter, expected) => {
    h.state.readyAt = clock.now() + readyAfter;
    const e = engine();
    const started = e.pressTalk();
    await clock.advance(readyAfter + 100);
    await started;
    expect(e.view.listening).toBe(true);
    expect(vi.mocked(postVoiceEvent).mock.calls.some(([name]) => name === 'stt_wait')).toBe(readyAfter > 300);
    // The turn is heard, committed and finished by its final transcript.
    h.state.turn?.onPartial('what is the weather like');
    e.commit();
    h.state.turn?.onFinal('what is the weather like');
    await clock.advance(0);
    expect(sent).toEqual(['what is the weather like']);
    await clock.advance(300);
    expect(e.view.listening).toBe(true);
    expect(preRolls()).toEqual(expected);
    e.dispose();
  });

  it('a committed turn without a final transcript finishes 1500 ms later with what was heard', async () => {
    h.state.readyAt = 0;
    const e = engine();
    await e.pressTalk();
    await clock.advance(100);
    h.state.turn?.onPartial('turn the lights off');
    e.commit();
    await clock.advance(1_400);
    expect(sent).toEqual([]);
    await clock.advance(200);
    expect(sent).toEqual(['turn the lights off']);
    e.dispose();
  });

  it("the microphone's level reaches the waveform's listener until it lets go", async () => {
    h.state.readyAt = 0;
    const e = engine();
    await e.pressTalk();
    await clock.advance(100);
    const heard: number[] = [];
    const off = e.onLevel((db) => heard.push(db));
    const hooks = h.capture.hooks as { onLevel: (db: number, since: number, prob: number) => void };
    hooks.onLevel(-42, 0, 0);
    hooks.onLevel(-18, 40, 0.9);
    off();
    hooks.onLevel(-30, 80, 0);
    expect(heard).toEqual([-42, -18]);
    e.dispose();
  });

  it('a socket error mid-turn carries on with the page recognition, keeping what was heard', async () => {
    h.state.readyAt = 0;
    const e = engine();
    await e.pressTalk();
    await clock.advance(100);
    h.state.turn?.onPartial('remind me to');
    h.state.turn?.onError('unavailable', "Korvi's listening isn't available right now.");
    const Rec = (globalThis as unknown as { webkitSpeechRecognition: { made: number } }).webkitSpeechRecognition;
    expect(Rec.made).toBe(1);
    expect(e.view.listening).toBe(true);
    expect(e.view.liveText).toBe('remind me to');
    expect(vi.mocked(postVoiceEvent)).toHaveBeenCalledWith('stt', expect.objectContaining({ provider: 'korvi', error: 'unavailable', fallback: 'built-in' }));
    e.dispose();
  });
});
