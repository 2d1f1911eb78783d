import { describe, expect, it } from 'vitest';
import { FilmsError } from './filmsClient';
import { checkNotes, duration, isNetworkish, lengthsOffered, readDialogue, stageButton, stillWorking, tabOf, tabState } from './rules';
import type { Film } from './types';

const film = (over: Partial<Film>): Film => ({ id: 'f1', stage: 'plan', ...over });

describe('the films studio rules', () => {
  it.each([
    ['plan', 'script'],
    ['look', 'look'],
    ['characters', 'cast'],
    ['locations', 'locations'],
    ['storyboard', 'storyboard'],
    ['render', 'shots'],
    ['shots', 'shots'],
    ['sound', 'sound'],
    ['edit', 'cut'],
    ['done', 'cut'],
    ['mystery', 'script'],
  ])('stage %s opens the %s tab', (stage, tab) => {
    expect(tabOf(stage)).toBe(tab);
  });

  it('marks tabs before the current one done, and none for an unknown stage', () => {
    expect(['script', 'look', 'cast'].map((t) => tabState(t as never, 'characters'))).toEqual(['done', 'done', 'now']);
    expect(tabState('script', 'mystery')).toBe('now');
  });

  it.each([
    ['working', film({ working: true }), true],
    ['a shot rendering', film({ shots: [{ number: 1, status: 'rendering' }] }), true],
    ['a character making options', film({ characters: [{ id: 'c', status: 'making' }] }), true],
    ['a cut being made', film({ cuts: [{ version: 1, status: 'making' }] }), true],
    ['the music being made', film({ sound: { music: { status: 'making' } } }), true],
    ['nothing being made', film({ shots: [{ number: 1, status: 'ready' }] }), false],
    ['stopped with shots still rendering', film({ problem: 'Stopped by you.', shots: [{ number: 1, status: 'rendering' }] }), false],
  ])('with %s, still working is %s', (_name, f, expected) => {
    expect(stillWorking(f)).toBe(expected);
  });

  it.each([
    ['status 0', new FilmsError('', '', 0), true],
    ['status 429', new FilmsError('', 'busy', 429), true],
    ['status 503', new Error('503: Service unavailable'), true],
    ['status 404', new FilmsError('No such film', '', 404), false],
    ['a type error', new TypeError('Load failed'), true],
    ['words about the network', new Error("The films service can't be reached"), true],
  ])('a background reload failing with %s is retried quietly: %s', (_name, err, quiet) => {
    expect(isNetworkish(err)).toBe(quiet);
  });

  it('splits a dialogue line at its first colon only when it comes early', () => {
    const long = `${'x'.repeat(45)}: then more`;
    expect(readDialogue(`Narrator (off): It begins\n${long}`)).toEqual([{ who: 'Narrator (off)', line: 'It begins' }, { line: long }]);
  });

  it('lists check faults, and says it looks right only when nothing is wrong', () => {
    expect(checkNotes({ line_ok: false, line_heard: 'hello', auto_redone: true })).toEqual(['Line didn\'t match: heard "hello"', 'Korvi already made it again once.']);
    expect(checkNotes({ clean: false, line_ok: false })).toEqual(['Has a glitch', "The line wasn't heard"]);
    expect(checkNotes({ passed: true })).toEqual(['Looks right.']);
  });

  it.each([
    [45, '45 s'],
    [120, '2 min'],
    [95, '1 min 35 s'],
  ])('%i seconds read %s', (s, text) => {
    expect(duration(s)).toBe(text);
  });

  it('offers render for every shot at the render stage and no button at look or done', () => {
    const shots = [1, 2, 3].map((number) => ({ number }));
    expect(stageButton(film({ stage: 'render', shots }))?.label).toBe('Render all 3 shots');
    expect(stageButton(film({ stage: 'look' }))).toBeNull();
    expect(stageButton(film({ stage: 'done' }))).toBeNull();
    expect(stageButton(film({ stage: 'sound' }), '  dark ')?.body).toEqual({ mood: 'dark' });
  });

  it('offers no length above the longest the service allows', () => {
    expect(lengthsOffered(120)).toEqual([15, 30, 60, 120]);
  });
});
