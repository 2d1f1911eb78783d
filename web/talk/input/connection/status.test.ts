import { describe, expect, it } from 'vitest';
import { enginesLine, kindText, listenerNote, shortLine, statusLine, VoiceConnectionTracker, type PageListening, type VoiceEngineReport } from './status';

const B = "Listening with this computer's built-in recognition. It may mishear names more often. Korvi keeps trying to reconnect.";
const page = (engine: PageListening['engine'], why = ''): PageListening => ({ engine, why });
const macReport: VoiceEngineReport = { listener: { engine: 'mac', reason: 'No key yet. ' }, speaker: { ready: true, label: 'Korvi' } };

describe('listening texts', () => {
  it.each([
    [page('korvi'), null, "Listening: Korvi's own listening"],
    [page('built-in', 'Too slow.'), macReport, `${B} (Too slow)`],
    [page('built-in'), macReport, `${B} (No key yet)`],
    [page('built-in'), null, B],
    [page('unknown'), macReport, `${B} (No key yet)`],
    [page('unknown'), null, 'Listening: connecting…'],
  ])('status line for %j with %j', (p, report, line) => {
    expect(statusLine(p, report)).toBe(line);
  });

  it('engines line waits for the report, then names both engines', () => {
    expect(enginesLine(page('korvi'), null)).toBe('Checking which voice engines are in use…');
    expect(enginesLine(page('korvi'), { listener: { engine: 'korvi' }, speaker: { ready: false } })).toBe(
      "Listening: Korvi's own listening. Speaking: nothing yet (answers stay in text).",
    );
    expect(enginesLine(page('unknown'), macReport)).toBe(`${shortLine(page('unknown'), macReport)} Speaking: Korvi.`);
  });

  it('listener note', () => {
    expect(listenerNote(page('built-in'), macReport)).toMatch(/^This computer's built-in recognition mishears/);
    expect(listenerNote(page('unknown'), macReport)).toBe('No key yet. ');
    expect(listenerNote(page('built-in'), null)).toBeNull();
  });

  it.each([
    ['timeout', null, "Korvi's listening was too slow to answer."],
    ['unavailable_server', '', "Korvi's listening isn't set up on this computer."],
    ['token', null, "The listening session couldn't be started (the session token was refused)."],
    ['gave_up', null, "Korvi's listening couldn't be reached."],
    ['constructor', null, "Korvi's listening couldn't be reached."],
  ])('kind %s reads %j', (kind, reason, text) => {
    expect(kindText(kind, reason)).toBe(text);
  });
});

describe('the voice connection tracker', () => {
  it('offers built-in listening once after three drops in five minutes', () => {
    let now = 0;
    const t = new VoiceConnectionTracker(() => now);
    for (const at of [0, 200_000, 400_000]) {
      now = at;
      t.recordDrop('listener');
      t.recordRecovered();
    }
    expect(t.offerPending).toBe(false);
    now = 450_000;
    t.recordDrop('speaker');
    expect(t.offerPending).toBe(true);
    t.dismissOffer();
    for (let i = 0; i < 5; i++) t.recordDrop('listener');
    expect(t.offerPending).toBe(false);
  });

  it('is unstable while a drop is open and for 10 s after the last event', () => {
    let now = 0;
    const t = new VoiceConnectionTracker(() => now);
    expect(t.line()).toBeNull();
    t.recordDrop('listener');
    now = 60_000;
    expect(t.line()).not.toBeNull();
    t.recordGaveUp();
    now = 70_000;
    expect(t.line()).not.toBeNull();
    now = 70_001;
    expect(t.line()).toBeNull();
  });
});
