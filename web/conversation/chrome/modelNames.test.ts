import { describe, expect, it } from 'vitest';
import { answeredBy, keepNamedModels, ownModelSources, ownNamedModels, pickerLabel, providerDisplayName, reasonText, routeTooltip, simplifyModelNames } from './modelNames';

describe('model names', () => {
  it.each([
    ['claude-opus-4-1 and Claude Opus 4', 'Claude and Claude'],
    ['Claude Claude', 'Claude'],
    ['routed to claude-sonnet-4.5 then Claude Sonnet 4.5', 'routed to Claude then Claude'],
    ['gpt-4.1-mini answered', 'ChatGPT answered'],
    ['GPT-5 Pro and GPT-4o', 'ChatGPT and ChatGPT'],
    ['o3-mini was quick, o1 too', 'ChatGPT was quick, ChatGPT too'],
    ['grok-4-fast, Grok 4 Heavy', 'Grok, Grok'],
    ['gemini-2.5-flash-image made it; Nano Banana 2 Lite', 'Nano Banana made it; Nano Banana'],
    ['Runway Gen-4 Turbo and gen3a_turbo', 'Runway and Runway'],
    ['Kling 2.1 video', 'Kling video'],
    ['no models here; octopus and gentle words', 'no models here; octopus and gentle words'],
  ])('%s reads %s', (text, expected) => {
    expect(simplifyModelNames(text)).toBe(expected);
  });

  it.each([
    ['', ''],
    ['routed to gpt-4.1-mini because you asked', 'your choice'],
    ['Grok can search X for this', 'searched the web'],
    ['a short factual question', 'a short factual question'],
    ['needs kling 2 video', 'needs kling 2 video'],
  ])('reason %j reads %j', (reason, expected) => {
    expect(reasonText(reason)).toBe(expected);
  });

  it.each([
    ['anthropic', 'Claude'],
    ['venice', 'Korvi'],
    ['mistral', 'Mistral'],
    ['', 'Korvi'],
    [null, 'Korvi'],
  ])('provider %j is shown as %s', (key, name) => {
    expect(providerDisplayName(key)).toBe(name);
  });
});

describe('reply line and tooltip', () => {
  it.each([
    [{ picked_model: 'm1', label: 'Claude Sonnet', chosen_by: 'you', provider: 'anthropic' }, 'Answered by Claude Sonnet · 10:04'],
    [{ chosen_by: 'you', provider: 'openai' }, 'Answered by ChatGPT · 10:04'],
    [{ chosen_by: 'auto', reason: 'a short factual question' }, 'Answered by Korvi · a short factual question · 10:04'],
    [{ chosen_by: 'auto' }, 'Answered by Korvi · 10:04'],
    [null, 'Answered by Korvi · 10:04'],
  ])('%j', (route, line) => {
    expect(answeredBy(route, '10:04')).toBe(line);
  });

  it('lists why, the keyword rule, cost with the routing check and the changed model', () => {
    expect(
      routeTooltip({ chosen_by: 'auto', how: 'keyword', cost_usd: 0.0123, classifier_cost_usd: 0.0002, note: 'fell back' }).split('\n'),
    ).toEqual([
      'Why: Auto',
      'Auto used its keyword rule: the fast model did not decide this one.',
      "Cost: $0.0123 (incl. $0.0002 for Auto's routing check)",
      'Korvi used a different AI than the one you picked.',
    ]);
    expect(routeTooltip({ chosen_by: 'you', cost_usd: 0.5, classifier_cost_usd: 0 })).toBe('Why: your choice\nCost: $0.5000');
  });
});

describe('picker', () => {
  it.each([
    [{ provider: 'auto', level: 'auto', namedModel: null, research: null }, 'Auto'],
    [{ provider: 'anthropic', level: 'fastest', namedModel: null, research: 'auto' }, 'Claude · Faster'],
    [{ provider: 'openai', level: 'auto', namedModel: 'GPT-5', research: 'thorough' }, 'ChatGPT · GPT-5 · Thorough'],
    [{ provider: 'auto', level: 'most_capable', namedModel: null, research: null }, 'Smarter'],
  ] as const)('label of %j is %s', (choice, label) => {
    expect(pickerLabel(choice)).toBe(label);
  });

  it('keeps only named models with an id, a name, a positive cost and a tier of 1 to 3', () => {
    const good = { id: 'a', name: 'A', good_for: 'x', reply_cost_usd: 0.01, cost_tier: 2 };
    const kept = keepNamedModels({
      providers: {
        anthropic: [good, { ...good, id: '' }, { ...good, reply_cost_usd: 0 }, { ...good, cost_tier: 4 }, { ...good, name: 7 }],
        openai: [{ ...good, reply_cost_usd: -1 }],
        xai: 'nope',
      },
    });
    expect(kept).toEqual({ anthropic: [{ id: 'a', name: 'A', good_for: 'x' }] });
    expect(keepNamedModels(null)).toEqual({});
  });
});

describe("the user's own services in the picker", () => {
  it('asks only configured services without an error, a model server among them', () => {
    const providers = [
      { provider: 'auto', configured: true },
      { provider: 'anthropic', configured: true },
      { provider: 'openai', configured: true, error: 'No key' },
      { provider: 'xai', configured: false },
      { provider: 'local', configured: true },
    ];
    expect(ownModelSources(providers)).toEqual(['anthropic', 'local']);
    expect(ownModelSources([])).toEqual([]);
  });

  it("lists each service's models under its row, a model server's under Auto, and drops what is malformed", () => {
    const named = ownNamedModels([
      ['anthropic', { models: [{ id: 'claude-x', name: 'Claude X' }, { id: '', name: 'blank' }, { id: 3, name: 'number' }] }],
      ['local', { models: [{ id: 'small', name: 'small' }] }],
      ['openai', null],
    ]);
    expect(named).toEqual({
      anthropic: [{ id: 'claude-x', name: 'Claude X', good_for: '' }],
      auto: [{ id: 'small', name: 'small', good_for: '' }],
    });
  });
});
