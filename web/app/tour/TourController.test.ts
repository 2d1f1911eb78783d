import { describe, expect, it, vi } from 'vitest';
import { TourController, type TourHost } from './TourController';
import { TOUR_TEXT } from './steps';

function fakeHost(voiceOn = false, online = true) {
  let voice = voiceOn;
  const host = {
    voiceReplies: () => voice,
    setVoiceReplies: vi.fn((on: boolean) => void (voice = on)),
    speak: vi.fn(),
    stopSpeaking: vi.fn(),
    openSettingsTab: vi.fn(),
    closeSettings: vi.fn(),
    online: () => online,
    track: vi.fn(),
  } satisfies TourHost;
  return { host, userSetsVoice: (on: boolean) => void (voice = on) };
}

/** Presses Next until the step with this id is shown. */
function nextUntil(c: TourController, id: string) {
  while (c.step && c.step.id !== id) c.next();
}

const tour = (host: TourHost, homeConnected = false, platform = 'linux') => {
  const c = new TourController(host, { homeConnected, platform });
  c.start();
  return c;
};

describe('the steps a computer is shown', () => {
  it.each([
    ['linux', false, 13],
    ['linux', true, 14],
    ['mac', false, 14],
    ['mac', true, 15],
  ])('on %s with a home platform %s: %i steps', (platform, home, count) => {
    const c = tour(fakeHost().host, home, platform);
    expect(c.progress).toBe(`Step 1 of ${count}`);
    expect(c.state.steps.some((s) => s.id === 'apple')).toBe(platform === 'mac');
    expect(c.state.steps.some((s) => s.id === 'home')).toBe(home);
  });
});

describe('the end of the tour', () => {
  it('ends with the outro on the last step, and a second next finishes it once', () => {
    const { host } = fakeHost();
    const c = tour(host);
    const count = c.state.steps.length;
    for (let i = 1; i < count; i++) c.next();
    expect(c.step?.id).toBe('help');
    expect(c.handleUtterance('next')).toBe(true);
    expect(c.state.phase).toBe('ended');
    expect(c.finished).toBe(false);
    expect(c.caption).toBe(TOUR_TEXT.outro);
    expect(c.progress).toBe('Tour finished');
    expect(host.speak).toHaveBeenLastCalledWith(TOUR_TEXT.outro);

    expect(c.handleUtterance('next')).toBe(true);
    c.close();
    c.quit();
    expect(c.finished).toBe(true);
    expect(host.track.mock.calls).toEqual([[{ outcome: 'finished', steps: count, seen: count, voice: true }]]);
    expect(c.handleUtterance('next')).toBe(false);
  });

  it('counts as seen the furthest step, even after going back', () => {
    const { host } = fakeHost(true);
    const c = tour(host);
    c.next();
    c.next();
    c.back();
    c.back();
    c.back();
    expect(c.state.index).toBe(0);
    c.quit();
    expect(host.track).toHaveBeenCalledWith({ outcome: 'quit', steps: 13, seen: 3, voice: true });
  });
});

describe('spoken replies the tour borrowed', () => {
  it.each([
    // voice on at start, online, the user switches it off meanwhile, then: the calls the tour made
    ['off and online: on for the tour, off after', false, true, false, [[true], [false]]],
    ['off and online, switched off meanwhile: left off', false, true, true, [[true]]],
    ['already on: never touched', true, true, false, []],
    ['off and offline: captions only', false, false, false, []],
  ])('%s', (_name, on, online, userOff, calls) => {
    const { host, userSetsVoice } = fakeHost(on, online);
    const c = tour(host);
    if (userOff) userSetsVoice(false);
    c.quit();
    expect(host.setVoiceReplies.mock.calls).toEqual(calls);
  });
});

describe('steering', () => {
  it('opens a step’s settings tab and closes Settings only when it had opened them', () => {
    const { host } = fakeHost();
    const c = tour(host);
    nextUntil(c, 'scheduled');
    expect(host.closeSettings).not.toHaveBeenCalled();
    c.next();
    expect(host.openSettingsTab).toHaveBeenLastCalledWith('connectors');
    nextUntil(c, 'help');
    expect(host.closeSettings).toHaveBeenCalledTimes(1);
  });

  it('pauses for a question and asks once to go on; "yes" then resumes and repeats the step', () => {
    const { host } = fakeHost(true);
    const c = tour(host);
    expect(c.handleUtterance('yes')).toBe(false);
    c.pauseForQuestion();
    c.askToContinue();
    c.askToContinue();
    expect(host.speak.mock.calls.filter(([t]) => t === TOUR_TEXT.keepGoing)).toHaveLength(1);
    host.speak.mockClear();
    expect(c.handleUtterance('yes')).toBe(true);
    expect(c.state.paused).toBe(false);
    expect(host.speak).toHaveBeenCalledWith(c.step?.say);
  });
});
