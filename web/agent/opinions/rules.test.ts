import { describe, expect, it } from 'vitest';
import { applyEvent, comparisonNote, endedEarly, fileNote, metaLine, nextOffer, opinionTitle, ordinalWord, type Opinion } from './rules';

const card = (over: Partial<Opinion> = {}): Opinion => ({ key: 'k', message_id: 'm1', provider: 'openai', name: 'ChatGPT', status: 'done', answer: 'A', ...over });
const options = { providers: ['anthropic', 'openai', 'xai'].map((id) => ({ id, available: true })), default: 'openai' };

describe('opinion offers', () => {
  it.each([
    [2, 'second'],
    [4, 'fourth'],
    [10, 'tenth'],
    [11, '11th'],
  ])('ordinal %i reads %s', (n, word) => expect(ordinalWord(n)).toBe(word));

  it('titles count from the second', () => expect(opinionTitle(2, 'ChatGPT')).toBe('Second opinion · ChatGPT'));

  it.each([
    ['after ChatGPT answered, Grok is next', [card()], { kind: 'ask', provider: 'xai', label: 'Get a third opinion' }],
    ['after both answered, nobody is left', [card(), card({ provider: 'xai', name: 'Grok' })], { kind: 'all' }],
    ['a failure that cannot see pictures still offers the next', [card({ status: 'failed', error: "ChatGPT can't look at pictures" })], { kind: 'ask', provider: 'openai', label: 'Get a second opinion' }],
    ['another failure offers nothing', [card({ status: 'failed', error: 'Boom' })], { kind: 'none' }],
    ['a streaming card offers nothing', [card({ status: 'streaming' })], { kind: 'none' }],
  ])('%s', (_name, cards, offer) => {
    expect(nextOffer(cards, options, 'anthropic')).toEqual(offer);
  });

  it('after two answers the offer reads fourth, and a failed options request leaves none', () => {
    const four = { ...options, providers: [...options.providers, { id: 'other', available: true }] };
    expect(nextOffer([card(), card({ provider: 'xai' })], four, 'anthropic')).toEqual({ kind: 'ask', provider: 'other', label: 'Get a fourth opinion' });
    expect(nextOffer([card()], null, 'anthropic')).toEqual({ kind: 'none' });
  });
});

describe('opinion events', () => {
  it('streams, then merges the stored record keeping streamed sources', () => {
    let o = card({ status: 'streaming', answer: '', provider: 'other', name: 'Another AI' });
    o = applyEvent(o, { type: 'start', provider: 'xai', name: 'Grok', with_files: true });
    o = applyEvent(o, { type: 'searching' });
    expect(o.searching).toBe('Grok is searching…');
    o = applyEvent(o, { type: 'delta', text: 'Hello ' });
    o = applyEvent(o, { type: 'delta', text: 'there' });
    expect(o.searching).toBeUndefined();
    o = applyEvent(o, { type: 'sources', sources: [{ n: 1 }] });
    o = applyEvent(o, { type: 'ignored' });
    o = applyEvent(o, { type: 'done', opinion: { id: 'op1', key: 'x', status: 'weird', seconds: 2.45, searched: 1, sources: [] } });
    expect(o).toMatchObject({ key: 'k', id: 'op1', status: 'done', answer: 'Hello there', sources: [{ n: 1 }], with_files: true });
    expect(metaLine(o)).toBe('Grok · 2.5 s · searched 1');
    expect(fileNote(o)).toBe('Both AIs saw your files');
  });

  it.each([
    ['some text', 'Hello', "ChatGPT's answer stopped early, so it is unfinished. Try again."],
    ['no text', '', "ChatGPT's answer stopped early. Try again."],
  ])('a stream closing early with %s fails and keeps the text', (_n, answer, error) => {
    expect(endedEarly(card({ status: 'streaming', answer }))).toMatchObject({ status: 'failed', answer, error });
  });

  it('an error without detail uses the name', () => {
    expect(applyEvent(card({ status: 'streaming' }), { type: 'error', name: 'Grok' }).error).toBe("Grok couldn't answer. Try again.");
  });

  it('shows the comparison note only when nothing is listed', () => {
    expect(comparisonNote({ note: 'Same answer.' })).toBe('Same answer');
    expect(comparisonNote({ note: 'Same answer.', adds: ['x'] })).toBeNull();
  });
});
