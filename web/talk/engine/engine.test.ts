import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { statusError } from '../../core/apiErrors';
import { fakeClock, type FakeClock } from '../input/fakeClock.testkit';
import { listeningStatus } from '../input';
import { acceptNotice, talkSettings } from '../settings';
import type { TalkEngine } from './engine';
import { attachedEngine } from './engine.testkit';
import type { TalkHost } from './host';
import { PRIVATE_REASON } from './texts';

vi.mock('../../core/apiTable', () => ({
  api: new Proxy({} as Record<string, unknown>, {
    get: (target, name: string) => (target[name] ??= vi.fn(async () => ({ accepted: true }))),
  }),
}));
vi.mock('../../core/streams', async (original) => ({
  ...(await original<typeof import('../../core/streams')>()),
  postVoiceEvent: vi.fn(),
  warmSpeech: vi.fn(),
  warmTurn: vi.fn(),
}));
vi.mock('../../core/usage', async (original) => ({ ...(await original<typeof import('../../core/usage')>()), track: vi.fn() }));

/** The page's recognition object as the app window provides it, driven by the test. */
class FakeRecognition {
  static made: FakeRecognition[] = [];
  continuous = true;
  interimResults = false;
  lang = '';
  started = false;
  onresult: ((e: unknown) => void) | null = null;
  onerror: ((e: { error: string }) => void) | null = null;
  onend: (() => void) | null = null;
  constructor() {
    FakeRecognition.made.push(this);
  }
  start() {
    this.started = true;
  }
  stop() {
    this.onend?.();
  }
  abort() {
    this.onend?.();
  }
  hear(text: string) {
    this.onresult?.({ resultIndex: 0, results: { length: 1, 0: { isFinal: false, length: 1, 0: { transcript: text } } } });
  }
}

interface Sent {
  text: string;
  voice: Parameters<TalkHost['send']>[1];
}

let clock: FakeClock;
let sent: Sent[];
let replying: boolean;
let sockets: number;

function engineFor(isPrivate: boolean): TalkEngine {
  return attachedEngine(clock, {
    conversation: () => ({ id: 'c1', isPrivate }),
    replying: () => replying,
    replyTurnId: () => 'reply-turn',
    send: (text, voice) => void sent.push({ text, voice }),
  });
}

const latest = () => FakeRecognition.made.at(-1)!;
const key = (type: 'keydown' | 'keyup') => window.dispatchEvent(new KeyboardEvent(type, { code: 'AltRight' }));

beforeEach(() => {
  clock = fakeClock(1_000);
  sent = [];
  replying = false;
  sockets = 0;
  FakeRecognition.made = [];
  localStorage.clear();
  acceptNotice();
  talkSettings().update({ mode: 'hands_free', holdKey: 'AltRight' });
  vi.stubGlobal('webkitSpeechRecognition', FakeRecognition);
  vi.stubGlobal(
    'WebSocket',
    class {
      constructor() {
        sockets += 1;
      }
    },
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('Talk in a private chat', () => {
  it('listens with the page recognition for the private reason and never opens the socket', async () => {
    const engine = engineFor(true);
    await engine.pressTalk();
    await clock.advance(100);
    expect(engine.view.listening).toBe(true);
    expect(latest().started).toBe(true);
    expect(listeningStatus().get()).toEqual({ engine: 'built-in', why: PRIVATE_REASON });
    expect(sockets).toBe(0);
    engine.dispose();
  });

  it('tells the backend the app state of a Linux desktop', async () => {
    const engine = engineFor(true);
    await engine.pressTalk();
    expect(api.putAppState).toHaveBeenLastCalledWith(expect.objectContaining({ talk_on: true, platform: 'linux' }));
    engine.dispose();
  });

  it('sends a finished turn as a voice turn and listens again 300 ms later', async () => {
    const engine = engineFor(true);
    await engine.pressTalk();
    latest().hear('what is the weather like');
    latest().stop();
    await clock.advance(0);
    expect(sent).toEqual([{ text: 'what is the weather like', voice: expect.objectContaining({ turn: expect.objectContaining({ trusted: false }), tone: null }) }]);
    expect(engine.view.listening).toBe(false);
    const made = FakeRecognition.made.length;
    await clock.advance(299);
    expect(FakeRecognition.made.length).toBe(made);
    await clock.advance(1);
    expect(FakeRecognition.made.length).toBe(made + 1);
    expect(engine.view.listening).toBe(true);
    engine.dispose();
  });
});

describe('hold to talk', () => {
  beforeEach(() => void talkSettings().update({ mode: 'hold' }));

  it('holding the key with Talk off starts Talk and listens at once; releasing sends', async () => {
    const engine = engineFor(true);
    key('keydown');
    await clock.advance(0);
    expect(engine.state.talk).toBe(true);
    expect(engine.view.listening).toBe(true);
    latest().hear('open my calendar');
    key('keyup');
    await clock.advance(0);
    expect(sent.map((s) => s.text)).toEqual(['open my calendar']);
    expect(sent[0].voice.turn?.trusted).toBe(true);
    // Hold mode waits for the key: nothing listens by itself.
    await clock.advance(1_000);
    expect(engine.view.listening).toBe(false);
    engine.dispose();
  });

  it.each([
    ['stop', 'stop', 'stop'],
    ['an instruction', 'also check the train times', 'instruction'],
  ])('while a reply is in flight %s goes to the reply, not as a new message', async (_n, text, kind) => {
    const engine = engineFor(true);
    await engine.pressTalk();
    replying = true;
    key('keydown');
    await clock.advance(0);
    latest().hear(text);
    key('keyup');
    await clock.advance(0);
    expect(sent).toEqual([]);
    expect(vi.mocked(api.interject)).toHaveBeenLastCalledWith('c1', kind === 'stop' ? 'stop' : text, kind, 'reply-turn');
    engine.dispose();
  });
});

describe('a spoken turn while a cloud task of the chat works', () => {
  beforeEach(() => void talkSettings().update({ mode: 'hold' }));

  let open: string;
  let working: boolean;
  function taskEngine(): TalkEngine {
    open = 'c1';
    working = true;
    return attachedEngine(clock, {
      conversation: () => ({ id: open, isPrivate: true }),
      replying: () => replying,
      cloudTaskWorking: () => working,
      send: (text, voice) => void sent.push({ text, voice }),
    });
  }
  async function say(text: string): Promise<void> {
    key('keydown');
    await clock.advance(0);
    latest().hear(text);
    key('keyup');
    await clock.advance(0);
    await clock.advance(0);
  }

  it('is answered by the task instead of a new reply, and a stop it asks for is posted', async () => {
    vi.mocked(api.cloudTaskMessage).mockResolvedValueOnce({
      routed: 'stop',
      answer: 'Stopping the film now.',
      done: false,
      task: { stop: { method: 'POST', path: '/v1/films/film-1/stop' } },
    });
    const engine = taskEngine();
    await say('stop making the film');
    expect(vi.mocked(api.cloudTaskMessage)).toHaveBeenLastCalledWith('c1', 'stop making the film');
    expect(sent).toEqual([]);
    expect(vi.mocked(api.cloudActivityStop)).toHaveBeenLastCalledWith('/v1/films/film-1/stop');
    expect(engine.view.answer).toBe('Stopping the film now.');
    await clock.advance(5_999);
    expect(engine.view.answer).toBe('Stopping the film now.');
    await clock.advance(1);
    expect(engine.view.answer).toBe('');
    engine.dispose();
  });

  it.each([
    ['the task hands it to the chat', () => vi.mocked(api.cloudTaskMessage).mockResolvedValueOnce({ routed: 'chat' }), true],
    ['the task is gone', () => vi.mocked(api.cloudTaskMessage).mockRejectedValueOnce(statusError(404, '{"detail":"Not found"}')), true],
    ['nothing works in the cloud', () => void (working = false), false],
  ])('goes to the chat as usual when %s', async (_n, arrange, asked) => {
    const engine = taskEngine();
    arrange();
    vi.mocked(api.cloudTaskMessage).mockClear();
    await say('what is left to do');
    expect(vi.mocked(api.cloudTaskMessage).mock.calls.length > 0).toBe(asked);
    expect(sent.map((s) => s.text)).toEqual(['what is left to do']);
    expect(sent[0].voice.turn?.trusted).toBe(true);
    engine.dispose();
  });

  it('says why a task that takes no messages refused, and sends nothing', async () => {
    const body = JSON.stringify({ code: 'cannot_take_messages', detail: 'This film is rendering and can’t take changes.' });
    vi.mocked(api.cloudTaskMessage).mockRejectedValueOnce(statusError(409, body));
    const engine = taskEngine();
    await say('make it longer');
    expect(sent).toEqual([]);
    expect(engine.view.answer).toBe('This film is rendering and can’t take changes.');
    engine.dispose();
  });

  it('drops the answer when another chat opened meanwhile', async () => {
    let answer: (v: unknown) => void = () => {};
    vi.mocked(api.cloudTaskMessage).mockReturnValueOnce(new Promise((r) => (answer = r)));
    const engine = taskEngine();
    await say('how far along is it');
    open = 'c2';
    answer({ routed: 'chat' });
    await clock.advance(0);
    expect(sent).toEqual([]);
    expect(engine.view.answer).toBe('');
    engine.dispose();
  });
});

describe('what a reply leaves over', () => {
  beforeEach(() => void talkSettings().update({ mode: 'hold' }));

  it('joins ahead of what Talk queued, and is left to the screen when Talk holds nothing', async () => {
    const engine = engineFor(true);
    expect(engine.takeLeftovers(['also mention roses'])).toBe(false);
    vi.mocked(api.interject).mockResolvedValueOnce({ accepted: false });
    replying = true;
    key('keydown');
    await clock.advance(0);
    latest().hear('book the train too');
    key('keyup');
    await clock.advance(0);
    expect(engine.takeLeftovers(['also mention roses'])).toBe(true);
    replying = false;
    engine.replyEnded();
    expect(sent.map((s) => s.text)).toEqual(['also mention roses. book the train too']);
    engine.dispose();
  });

  it('waits for an instruction still on its way when the reply ends, and sends it once refused', async () => {
    let answer: (v: unknown) => void = () => {};
    vi.mocked(api.interject).mockReturnValueOnce(new Promise((r) => (answer = r)));
    const engine = engineFor(true);
    replying = true;
    key('keydown');
    await clock.advance(0);
    latest().hear('book the train too');
    key('keyup');
    await clock.advance(0);
    replying = false;
    engine.replyEnded();
    expect(sent).toEqual([]);
    answer({ accepted: false });
    await clock.advance(0);
    expect(sent.map((s) => s.text)).toEqual(['book the train too']);
    engine.dispose();
  });
});

describe('an idle page', () => {
  it('keeps no fast timer while Talk is off and nothing is said', async () => {
    const every = vi.spyOn(clock, 'setInterval');
    const engine = engineFor(false);
    await clock.advance(10_000);
    expect(every.mock.calls.filter(([, ms]) => ms < 1_000)).toEqual([]);
    engine.dispose();
  });
});
