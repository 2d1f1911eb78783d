import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Contribution } from '../core/contribution';
import { cardRoute, FEATURE_CARD_TYPES, MessageCard } from '../conversation/messages';
import { CONTRIBUTIONS, approvalRenderer, settingsSections } from './contributions';

afterEach(cleanup);

describe('agent cards in the chat', () => {
  it.each(['file', 'files', 'task_failed', 'task_progress', 'file_set'])('%s is drawn by its renderer', (type) => {
    expect(cardRoute({ type })).toBe('feature');
  });

  it('draws a failed task instead of the hidden placeholder', () => {
    render(<MessageCard card={{ type: 'task_failed', task_id: 't1', title: 'Poster', reason: 'The printer was busy.', can_retry: true }} messageId="m1" conversationId="c1" index={0} />);
    expect(screen.queryByTestId('card-placeholder')).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain('The printer was busy.');
    screen.getByRole('button', { name: 'Try again' });
  });
});

describe('the composed features', () => {
  it('draw every card type a feature owns, so none is left a hidden placeholder', () => {
    const left = [...Object.keys(FEATURE_CARD_TYPES), 'research_report'].filter((type) => cardRoute({ type }) !== 'feature');
    expect(left).toEqual([]);
  });

  it('claim each card type once', () => {
    const types = CONTRIBUTIONS.flatMap((c) => (c.cards ?? []).flatMap((r) => r.types));
    expect(types.filter((t, i) => types.indexOf(t) !== i)).toEqual([]);
  });

  it("give a social post's approval its own renderer and leave other tools to the general one", () => {
    expect(approvalRenderer('social_post')).not.toBeNull();
    expect(approvalRenderer('shell_command')).toBeNull();
    expect(approvalRenderer(undefined)).toBeNull();
  });
});

describe('settings sections', () => {
  const lend = (name: string, sections: Record<string, string>): Contribution => ({
    name,
    settings: () => Object.fromEntries(Object.entries(sections).map(([tab, text]) => [tab, <p key={text}>{text}</p>])),
  });
  const ctx = { onSaved: () => {} };

  it("draws the app's own first, then each feature's in list order", () => {
    const list = [lend('first', { account: 'Cloud account', privacy: 'Data' }), lend('second', { account: 'Feedback' })];
    const sections = settingsSections({ account: <p>Photo</p> }, ctx, list);
    render(<div data-testid="tab">{sections.account}</div>);
    expect([...screen.getByTestId('tab').querySelectorAll('p')].map((p) => p.textContent)).toEqual(['Photo', 'Cloud account', 'Feedback']);
    expect(Object.keys(sections).sort()).toEqual(['account', 'privacy']);
  });

  it('leaves a tab whose only section is not ready empty, so the dialog shows it as coming later', () => {
    expect(settingsSections({ memory: null }, ctx, []).memory).toBeUndefined();
  });
});
