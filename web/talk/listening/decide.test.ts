import { describe, expect, it, vi } from 'vitest';
import { answerFor, decide, joinQueued, mergeInterruption, type Utterance } from './decide';
import { countsNotWords, voiceLogger } from './diagnostics';
import { micMute, MicMuteStore, outputRoute, TalkStarter, talkReducer, TALK_OFF, type TalkStartSteps } from './talkState';

const voice = (text: string, trusted = true): Utterance => ({ text, origin: 'voice', trusted, voicePlaying: false });
const typed = (text: string, voicePlaying = false): Utterance => ({ text, origin: 'typed', trusted: true, voicePlaying });

describe('deciding on an utterance during a reply', () => {
  it.each([
    ['untrusted voice', voice('play jazz', false), 'speaking', true, { action: 'ignore' }],
    ['empty voice', voice('  '), 'speaking', true, { action: 'ignore' }],
    ['voice stop while speaking', voice('stop please'), 'speaking', true, { action: 'stop' }],
    ['voice while speaking', voice('play jazz'), 'speaking', true, { action: 'interrupt', text: 'play jazz' }],
    ['voice while working', voice('play jazz'), 'working', true, { action: 'interject', text: 'play jazz' }],
    ['voice while working, no chat', voice('play jazz'), 'working', false, { action: 'queue', text: 'play jazz' }],
    ['typed stop', typed('never mind'), 'working', true, { action: 'stop' }],
    ['typed while Korvi is silent', typed('play jazz'), 'speaking', true, { action: 'interject', text: 'play jazz' }],
    ['typed while his voice plays', typed('play jazz', true), 'speaking', true, { action: 'interrupt', text: 'play jazz' }],
  ] as const)('%s', (_n, u, state, hasChat, want) => {
    expect(decide(u, state, hasChat)).toEqual(want);
  });

  it.each([
    ['stop', true, 'speaking', 'Stopped.'],
    ['stop', true, 'working', "Stopping. I'll tell you what got done."],
    ['instruction', true, 'working', 'Got it.'],
    ['instruction', false, 'working', "Got it. I'm still working on your last request, so I'll do this next."],
    ['queue', true, 'working', "Got it. I'm still working on your last request, so I'll do this next."],
    ['instruction', true, 'speaking', null],
  ] as const)('answer to %s (accepted %s) while %s', (kind, accepted, state, text) => {
    expect(answerFor(kind, accepted, state)).toBe(text);
  });
});

describe('merging and queueing texts', () => {
  const last = { text: 'book a table', at: 0 };
  it.each([
    [5_000, 'for two', false, 'book a table for two'],
    [9_000, 'for two', false, null],
    [5_000, 'stop', false, null],
    [5_000, 'for two', true, null],
  ])('a second turn %i ms later (%j, Korvi spoke %s) merges to %j', (now, text, spoke, merged) => {
    expect(mergeInterruption(last, text, now, spoke)).toBe(merged);
  });

  it.each([
    [['first.', ' ', 'second'], 'third', 'first. second. third'],
    [[], null, null],
    [['  '], '', null],
  ])('joins %j with %j into %j', (queued, pending, joined) => {
    expect(joinQueued(queued, pending)).toBe(joined);
  });
});

describe('Talk state and microphone mute', () => {
  it('switches both flags together and flips voice replies alone', () => {
    const on = talkReducer(TALK_OFF, 'talkOn');
    expect(on).toEqual({ talk: true, voiceReplies: true });
    expect(talkReducer(on, 'toggleVoiceReplies')).toEqual({ talk: true, voiceReplies: false });
    expect(talkReducer(on, 'leaveChat')).toEqual(TALK_OFF);
  });

  it('mutes only while Talk is on and forgets the mute when Talk ends', () => {
    const m = new MicMuteStore();
    m.setMuted(true);
    expect(m.muted).toBe(false);
    m.setOn(true);
    m.toggle();
    expect(m.label).toBe('Unmute microphone');
    m.setOn(false);
    m.setOn(true);
    expect(m.muted).toBe(false);
    expect(micMute()).toBe(micMute());
  });

  const out = (label: string, deviceId = 'default') => ({ kind: 'audiooutput' as const, label, deviceId });
  it.each([
    [[], 'unknown'],
    [[out('')], 'unknown'],
    [[out('MacBook Pro Speakers')], 'speakers'],
    [[out('AirPods Pro')], 'headphones'],
    [[out('Echo Dot')], 'speakers'],
    [[out('Built-in Output')], 'speakers'],
    [[out('Studio Display'), out('Bose QC45', 'x')], 'speakers'],
    [[out('Sony WH-1000XM5', 'a'), out('LG TV', 'b')], 'headphones'],
  ])('outputs %j give the route %s', (devices, route) => {
    expect(outputRoute(devices)).toBe(route);
  });
});

describe('the Talk start sequence', () => {
  function steps(over: Partial<TalkStartSteps> = {}): TalkStartSteps & { log: string[] } {
    const log: string[] = [];
    return {
      log,
      listDevices: async () => [{ kind: 'audioinput', label: 'Mic', deviceId: 'm' }],
      showMessage: (t) => log.push(`message:${t.slice(0, 20)}`),
      talkOn: () => log.push('talkOn'),
      openMicrophone: async () => {
        log.push('mic');
        throw new Error('denied');
      },
      waitForListener: async () => log.push('listener'),
      holdMode: () => false,
      toneHearing: () => false,
      openToneStream: async () => log.push('tone'),
      listen: () => log.push('listen'),
      openChat: () => 'c1',
      ...over,
    };
  }

  it('goes on past a microphone failure and listens', async () => {
    const s = steps();
    expect(await new TalkStarter().start(s)).toBe('listening');
    expect(s.log).toEqual(['talkOn', 'mic', 'listener', 'listen']);
  });

  it.each([
    ['no microphone', { listDevices: async () => [] }, 'no_microphone'],
    ['hold mode', { holdMode: () => true }, 'hold'],
  ])('stops at %s', async (_n, over, result) => {
    expect(await new TalkStarter().start(steps(over))).toBe(result);
  });

  it('a stop while waiting cancels every later step', async () => {
    const starter = new TalkStarter();
    let release: () => void = () => {};
    const s = steps({ waitForListener: () => new Promise<void>((r) => (release = r)) });
    const started = starter.start(s);
    await vi.waitFor(() => expect(s.log).toContain('mic'));
    starter.cancel();
    release();
    expect(await started).toBe('cancelled');
    expect(s.log).not.toContain('listen');
  });

  it('a chat switch cancels too', async () => {
    let chat = 'c1';
    const s = steps({ openChat: () => chat, openMicrophone: async () => void (chat = 'c2') });
    expect(await new TalkStarter().start(s)).toBe('cancelled');
  });
});

describe('diagnostics details', () => {
  it('carry word counts instead of words, nested too', () => {
    expect(countsNotWords({ text: 'play some jazz', mode: 'hold', detail: { transcript: 'a b' }, words: 3 })).toEqual({
      text: 3,
      mode: 'hold',
      detail: { transcript: 2 },
      words: 3,
    });
  });
});

describe('the voice logger', () => {
  it('sends counts, not words, adds the barge-in usage event, and sends nothing in a private chat', () => {
    let privateChat = false;
    const post = vi.fn();
    const usage = vi.fn();
    const log = voiceLogger({ isPrivate: () => privateChat, post, usage });
    log('interrupt_outcome', { outcome: 'listen_error:network', source: 'stream', pause_ms: 2_600, heard: 'my bank pin is 1234' });
    expect(post).toHaveBeenCalledWith('interrupt_outcome', { outcome: 'listen_error:network', source: 'stream', pause_ms: 2_600, heard: 5 });
    expect(usage).toHaveBeenCalledWith('voice.barge_in', { outcome: 'listen_error', source: 'stream', bucket: '2_3s' });
    privateChat = true;
    log('stop', { reason: 'user_stop' });
    expect(post).toHaveBeenCalledTimes(1);
  });
});
