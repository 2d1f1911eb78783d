import { describe, expect, it } from 'vitest';
import {
  appVersionField,
  holdReleases,
  holdStarts,
  relisten,
  rowsReplacedByMerge,
  sessionLength,
  stopReasonWord,
  TurnDeduper,
  turnClockId,
  watchesBargeIn,
  type RelistenFacts,
  type WatchFacts,
} from './rules';

const input = { tagName: 'TEXTAREA' } as unknown as EventTarget;
const body = { tagName: 'BODY' } as unknown as EventTarget;

describe('hold keys', () => {
  const hold = { mode: 'hold' as const, holdKey: 'AltRight' as const };
  it.each([
    ['the chosen key starts holding', { code: 'AltRight', repeat: false, target: body }, hold, false, true],
    ['a repeat does not', { code: 'AltRight', repeat: true, target: body }, hold, false, false],
    ['another key does not', { code: 'AltLeft', repeat: false, target: body }, hold, false, false],
    ['not outside hold mode', { code: 'AltRight', repeat: false, target: body }, { ...hold, mode: 'hands_free' as const }, false, false],
    ['not while already held', { code: 'AltRight', repeat: false, target: body }, hold, true, false],
    ['the backtick outside a text field', { code: 'Backquote', repeat: false, target: body }, { mode: 'hold' as const, holdKey: 'Backquote' as const }, false, true],
    ['the backtick not while typing', { code: 'Backquote', repeat: false, target: input }, { mode: 'hold' as const, holdKey: 'Backquote' as const }, false, false],
    ['Right Alt even while typing', { code: 'AltRight', repeat: false, target: input }, hold, false, true],
  ])('%s', (_n, e, s, held, starts) => {
    expect(holdStarts(e, s, held)).toBe(starts);
  });

  it.each([
    ['AltRight', true, true],
    ['AltRight', false, false],
    ['ControlRight', true, false],
  ])('key-up of %s while held=%s releases: %s', (code, held, releases) => {
    expect(holdReleases({ code }, hold, held)).toBe(releases);
  });
});

describe('a new turn by itself', () => {
  const idle: RelistenFacts = { holdMode: false, builtInRecognition: true, talk: true, replying: false, speaking: false, turnOpen: false, micBlocked: false };
  it.each<[string, Partial<RelistenFacts>, { delayMs: number; automatic: boolean } | null]>([
    ['Talk on and nothing going on: after 300 ms', {}, { delayMs: 300, automatic: false }],
    ['a reply in flight with Korvi silent: an automatic turn after 250 ms', { replying: true }, { delayMs: 250, automatic: true }],
    ['not while Korvi speaks', { replying: true, speaking: true }, null],
    ['not while a turn listens', { turnOpen: true }, null],
    ['not in hold mode', { holdMode: true }, null],
    ['not without the page recognition', { builtInRecognition: false }, null],
    ['not with Talk off', { talk: false }, null],
    ['not with the microphone blocked', { replying: true, micBlocked: true }, null],
  ])('%s', (_n, change, expected) => {
    expect(relisten({ ...idle, ...change })).toEqual(expected);
  });
});

describe('the barge-in watcher runs', () => {
  const on: WatchFacts = { speaking: true, talk: true, voiceReplies: true, holdMode: false, recognition: true, turnOpen: false };
  it.each<[string, Partial<WatchFacts>, boolean]>([
    ['while Korvi speaks with Talk and voice replies on', {}, true],
    ['not when silent', { speaking: false }, false],
    ['not with voice replies off', { voiceReplies: false }, false],
    ['not with Talk off', { talk: false }, false],
    ['not in hold mode', { holdMode: true }, false],
    ['not without recognition', { recognition: false }, false],
    ['not while a turn listens', { turnOpen: true }, false],
  ])('%s', (_n, change, expected) => {
    expect(watchesBargeIn({ ...on, ...change })).toBe(expected);
  });
});

describe('voice turns sent twice', () => {
  it.each<[string, [string, string, number][], boolean[]]>([
    ['the same id twice', [['turn-1', 'what time is it', 0], ['turn-1', 'what time is it', 20_000]], [true, false]],
    ['the same three words within 8 s', [['turn-1', 'What time is it?', 0], ['turn-2', 'what time, is it', 7_999]], [true, false]],
    ['the same words after 8 s', [['turn-1', 'what time is it', 0], ['turn-2', 'what time is it', 8_001]], [true, true]],
    ['two words are not a duplicate', [['turn-1', 'yes please', 0], ['turn-2', 'yes please', 100]], [true, true]],
    ['different words', [['turn-1', 'what time is it', 0], ['turn-2', 'what day is it', 100]], [true, true]],
  ])('%s', (_n, turns, expected) => {
    const d = new TurnDeduper();
    expect(turns.map(([id, text, at]) => d.accept(id, text, at))).toEqual(expected);
    expect(d.dropped).toBe(expected.filter((x) => !x).length);
  });

  it('keeps the newest 100 ids once more than 200 were seen', () => {
    const d = new TurnDeduper();
    for (let i = 0; i < 201; i++) d.accept(`turn-${i}`, `words ${i}`, i * 10_000);
    expect(d.accept('turn-100', 'again', 3_000_000)).toBe(true);
    expect(d.accept('turn-150', 'again two', 3_100_000)).toBe(false);
  });
});

describe('small formats', () => {
  it.each([
    ['barge_in', 'barge_in'],
    ['User Stop!', 'user_stop'],
    ['--', 'other'],
    ['x'.repeat(50), 'x'.repeat(40)],
  ])('stop reason %s', (reason, word) => expect(stopReasonWord(reason)).toBe(word));

  it.each([
    [10_000, 'under_30s', 0, 10],
    [90_000, '30s_2m', 1, 90],
    [4 * 60_000, '2_5m', 4, 240],
    [10 * 60_000, '5_15m', 10, 600],
    [10 * 3_600_000, 'over_15m', 240, 14_400],
  ])('session of %s ms', (ms, length, minutes, seconds) => expect(sessionLength(ms)).toEqual({ length, minutes, seconds }));

  it.each([
    ['0.3.1236', '0.3.1236'],
    ['v1.0', ''],
    ['1' + 'a'.repeat(20), ''],
    [42, ''],
  ])('app version %s', (v, sent) => expect(appVersionField(v)).toBe(sent));

  it('turn clock ids are two base-36 digits per random byte', () => {
    expect(turnClockId(() => new Uint8Array([0, 35, 36, 255, 1, 2, 3, 4, 5]))).toBe('000z1073010203040' + '5');
  });
});

describe('a merged interruption replaces', () => {
  const user = (id: string, content: string) => ({ id, role: 'user', content });
  const reply = (id: string, content: string, stopped_early?: boolean) => ({ id, role: 'assistant', content, stopped_early });
  it.each<[string, { id: string; role: string; content: string; stopped_early?: boolean }[], string[]]>([
    ['a stopped reply and the message it answered', [user('u1', 'book a table'), reply('stopped-5', 'Sure, for')], ['stopped-5', 'u1']],
    ['failed and empty replies', [user('u1', 'book a table'), reply('m2', ''), reply('failed-6', 'oops')], ['failed-6', 'm2', 'u1']],
    ['an unfinished reply marked as stopped early', [user('u1', 'Book a table.'), reply('m2', 'Sure', true)], ['m2', 'u1']],
    ['not the message when the merged text does not start with it', [user('u1', 'something else'), reply('stopped-5', 'ok')], ['stopped-5']],
    ['nothing after a finished reply', [user('u1', 'book a table'), reply('m2', 'Done.')], []],
  ])('%s', (_n, rows, dropped) => {
    expect(rowsReplacedByMerge(rows, 'book a table for four at eight')).toEqual(dropped);
  });
});
