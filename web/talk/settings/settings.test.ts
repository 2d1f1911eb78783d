import { describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../input/memoryStorage.testkit';
import { acceptNotice, noticeDue, noticeText } from './notice';
import { softenProviderNames } from './soften';
import {
  builtInTurnRule,
  holdKeyMatches,
  MicDeviceStore,
  readTalkSettings,
  startsWithName,
  TalkSettingsStore,
  turnRule,
  type TalkSettings,
} from './talkSettings';
import { dropsLine, holdHint, panelStatusTexts } from './texts';

describe('reading Talk settings', () => {
  it.each([
    [{ thresholdDb: -5 }, { thresholdDb: null }],
    [{ thresholdDb: -90 }, { thresholdDb: null }],
    [{ thresholdDb: -42.5 }, { thresholdDb: -42.5 }],
    [{ minSpeechMs: 50 }, { minSpeechMs: 400 }],
    [{ minSpeechMs: 1_500 }, { minSpeechMs: 1_500 }],
    [{ mode: 'push' }, { mode: 'hands_free' }],
    [{ mode: 'name_first', holdKey: 'Space' }, { mode: 'name_first', holdKey: 'AltRight' }],
    ['garbage', { mode: 'hands_free', holdKey: 'AltRight', thresholdDb: null, minSpeechMs: 400 }],
  ])('%j reads as %j', (raw, want) => {
    expect(readTalkSettings(raw)).toMatchObject(want);
  });

  it('merges an update, re-reads it, stores it and tells the listeners', () => {
    const storage = memoryStorage({ 'korvi-talk-settings': '{not json' });
    const store = new TalkSettingsStore(storage);
    const heard = vi.fn();
    store.subscribe(heard);
    expect(store.read().mode).toBe('hands_free');
    store.update({ mode: 'hold', thresholdDb: 3 });
    expect(JSON.parse(storage.getItem('korvi-talk-settings')!)).toEqual({ mode: 'hold', holdKey: 'AltRight', thresholdDb: null, minSpeechMs: 400 });
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('stores the microphone choice and removes it for the default', () => {
    const storage = memoryStorage();
    const mic = new MicDeviceStore(storage);
    mic.choose('usb-1');
    expect(mic.read()).toBe('usb-1');
    mic.choose(null);
    expect(storage.getItem('korvi-mic-device')).toBeNull();
  });
});

describe('hold keys and the name', () => {
  const textarea = document.createElement('textarea');
  it.each([
    [{ code: 'AltRight', repeat: false, target: textarea }, 'AltRight', true],
    [{ code: 'AltRight', repeat: true, target: null }, 'AltRight', false],
    [{ code: 'Backquote', repeat: false, target: textarea }, 'Backquote', false],
    [{ code: 'Backquote', repeat: false, target: document.body }, 'Backquote', true],
    [{ code: 'F13', repeat: false, target: null }, 'F18', false],
  ] as const)('%j with hold key %s matches: %s', (e, key, match) => {
    expect(holdKeyMatches(e, key)).toBe(match);
  });

  it.each([
    ['Korvi, what time is it', true],
    ['  hey, korvi - lights off', true],
    ['Okay Corvy: play jazz', true],
    ['korvis are birds', false],
    ['what time is it korvi', false],
    ['hello', false],
  ])('%j starts with the name: %s', (text, yes) => {
    expect(startsWithName(text)).toBe(yes);
  });
});

describe('turn rules', () => {
  it.each([
    ['', 'hands_free', null, { send: false, note: null }],
    ['hi', 'hold', 50, { send: true, note: null }],
    ['lights off', 'hands_free', 300, { send: false, note: 'Ignored: too short to be a request' }],
    ['lights off', 'name_first', 900, { send: false, note: 'Ignored: didn\u2019t start with \u201cKorvi\u201d' }],
    ['Korvi, lights off', 'name_first', null, { send: true, note: null }],
  ] as const)('%j in %s with the gate open %s ms', (text, mode, openMs, verdict) => {
    expect(turnRule(text, mode, openMs, 400)).toEqual(verdict);
  });

  const settings = (over: Partial<TalkSettings>): TalkSettings => ({ mode: 'hands_free', holdKey: 'AltRight', thresholdDb: null, minSpeechMs: 400, ...over });
  it.each([
    [settings({ thresholdDb: -40 }), { send: false, trusted: false, note: "Held back: this computer's own listening can't tell how close the voice was" }],
    [settings({}), { send: true, trusted: false, note: null }],
    [settings({ mode: 'hold', thresholdDb: -40 }), { send: true, trusted: true }],
  ])('built-in recognition with %j', (s, verdict) => {
    expect(builtInTurnRule('lights off', s)).toMatchObject(verdict);
  });
});

describe('the notice before talking', () => {
  it('is due until version 5 is accepted, and every time storage fails', () => {
    const storage = memoryStorage({ 'korvi-talk-notice-version': '4' });
    expect(noticeDue(storage)).toBe(true);
    acceptNotice(storage);
    expect(noticeDue(storage)).toBe(false);
    const broken = { getItem: () => { throw new Error('no'); }, setItem: () => { throw new Error('no'); } } as unknown as Storage;
    acceptNotice(broken);
    expect(noticeDue(broken)).toBe(true);
  });

  it('names the voice service', () => {
    expect(noticeText()).toBe(
      "You're talking to an AI. Inworld turns your voice into text and makes Korvi's spoken replies. Conversations may be recorded and shared with them and their providers. Don't say card numbers, government ID numbers or health details out loud.",
    );
  });
});

describe('provider-name softening', () => {
  it.each([
    ['', ''],
    ['OpenAI or ChatGPT failed', 'another AI failed'],
    ['GPT-4.1 and Grok & xAI', 'another AI'],
    ['Modal is waking', "Korvi's cloud voice is waking"],
    ['Nano Banana Pro 2 made it', "Korvi's image maker made it"],
    ['Gemini, Runway, Kling, Anthropic', "Korvi's image maker, Korvi's video maker, Korvi's video maker, Korvi's AI"],
    ['Venice timed out', 'an AI service timed out'],
    ["Korvi's voice's speed", "Korvi's voice speed"],
    ['Modals and Geminis stay', 'Modals and Geminis stay'],
  ])('%j reads %j', (text, soft) => {
    expect(softenProviderNames(text)).toBe(soft);
  });
});

describe('panel and bar texts', () => {
  it.each([
    [0, 'No connection drops in this session.'],
    [1, 'The voice connection dropped 1 time in this session.'],
    [3, 'The voice connection dropped 3 times in this session.'],
  ])('%i drops', (n, text) => {
    expect(dropsLine(n)).toBe(text);
  });

  it('holds the hint to the chosen key', () => {
    expect(holdHint(false, 'Right Alt')).toBe('Hold Right Alt or press and hold the mic button to talk. Nothing is heard otherwise.');
    expect(holdHint(false, null)).toMatch(/^Hold the key or/);
    expect(holdHint(true, 'F13')).toBe('\u25cf Listening \u2014 release to send');
  });

  it('takes the status from the report while the page does not know it, softened', () => {
    const report = { listener: { engine: 'mac', reason: 'OpenAI key missing' }, speaker: { ready: false, reason: 'OpenAI key missing' } };
    const t = panelStatusTexts({ engine: 'unknown', why: '' }, report, 0);
    expect(t.engines).toBe(
      "Using this computer's built-in listening for now. Korvi keeps trying to switch back. Speaking: nothing yet (answers stay in text).",
    );
    expect(t.listenerNote).toMatch(/^This computer's built-in recognition/);
    expect(t.speakerNote).toBe('another AI key missing');
  });
});
