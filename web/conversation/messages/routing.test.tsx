import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cardRoute, registerCardRenderer, type CardRoute } from './MessageCard';
import { MessageRow } from './MessageRow';
import { buildRenderCard, cardDestination, type CardDestination } from './routing';
import { drawsRow, routedCards } from './rowRules';
import type { Card, Message } from './types';

vi.mock('../../core/apiTable', () => ({ api: { approvalState: vi.fn(() => new Promise(() => {})) } }));

const PACK_TYPES = new Set(['trader_chart', 'trader_setups']);

describe('card routing', () => {
  it.each<[string, Card, CardDestination]>([
    ['a pack card goes to the pack host', { type: 'trader_chart' }, 'pack'],
    ['an approval goes to the approval card', { type: 'approval', tool: 'mail_send' }, 'approval'],
    ['the social approval is drawn below the list instead', { type: 'approval', tool: 'social_post' }, 'hidden'],
    ['anything else goes through the switch', { type: 'memory_saved' }, 'switch'],
    ['a pack-like prefix that no pack registered goes through the switch', { type: 'trader_unknown' }, 'switch'],
  ])('%s', (_name, card, where) => {
    expect(cardDestination(card, PACK_TYPES)).toBe(where);
  });

  it.each<[Card, CardRoute]>([
    [{ type: 'memory_saved' }, 'memory'],
    [{ type: 'skill_suggest' }, 'skill'],
    [{ type: 'past_chat' }, 'inline'],
    [{ type: 'failover_note' }, 'inline'],
    [{ type: 'link' }, 'inline'],
    [{ type: 'schedule' }, 'placeholder'],
    [{ type: 'file' }, 'placeholder'],
    [{ type: 'file', kind: 'research_report' }, 'placeholder'],
    [{ type: 'day_brief_ask' }, 'nothing'],
    [{ type: 'relay_approval' }, 'nothing'],
    [{ type: 'no_such_card' }, 'nothing'],
  ])('the switch draws %o as %s', (card, route) => {
    expect(cardRoute(card)).toBe(route);
  });

  afterEach(cleanup);

  it('uses a renderer a feature registered, under the research key for a research report', () => {
    const off = registerCardRenderer(['research_report'], () => null);
    expect(cardRoute({ type: 'file', kind: 'research_report' })).toBe('feature');
    expect(cardRoute({ type: 'file' })).toBe('placeholder');
    off();
    expect(cardRoute({ type: 'file', kind: 'research_report' })).toBe('placeholder');
  });

  it('draws a pack card through the host and an unknown card as nothing, without breaking the row', () => {
    const renderCard = buildRenderCard({
      packCardTypes: PACK_TYPES,
      renderPackCard: (card) => <div data-testid="pack-host">{card.type}</div>,
      decideApproval: async () => {},
      replyRunning: false,
    });
    const message: Message = {
      id: 'm1',
      role: 'assistant',
      content: 'Here is the chart.',
      cards: [{ type: 'trader_chart' }, { type: 'mystery' }, { type: 'failover_note', text: 'Switched models.' }],
    };
    render(<MessageRow message={message} files={[]} renderCard={renderCard} />);
    expect(screen.getByTestId('pack-host').textContent).toBe('trader_chart');
    expect(screen.getByTestId('failover-note').textContent).toBe('Switched models.');
    expect(screen.getByText('Here is the chart.')).toBeTruthy();
  });

  // A card's job is started by naming the stored reply; while the reply streams its row has a
  // page-made id the backend never saw, so a click then would start nothing.
  it('keeps the buttons of a card that names its reply waiting until the reply is stored', () => {
    const off = registerCardRenderer(['video_estimate', 'task_progress'], ({ card }) => (
      <button type="button">{card.type === 'video_estimate' ? 'Make it' : 'Stop task'}</button>
    ));
    const renderCard = buildRenderCard({ packCardTypes: PACK_TYPES, renderPackCard: () => null, decideApproval: async () => {}, replyRunning: true });
    const row = (id: string) => (
      <MessageRow message={{ id, role: 'assistant', content: 'Here it is.', cards: [{ type: 'video_estimate' }, { type: 'task_progress' }] }} files={[]} renderCard={renderCard} />
    );
    const enabled = (name: string) => !(screen.getByRole('button', { name }) as HTMLButtonElement).matches(':disabled');
    for (const [id, makeIt] of [
      ['streaming-1', false],
      ['unfinished-2', false],
      ['m7', true],
    ] as const) {
      render(row(id));
      expect([id, enabled('Make it')]).toEqual([id, makeIt]);
      expect([id, enabled('Stop task')]).toEqual([id, true]);
      cleanup();
    }
    off();
  });
});

describe('skip rules', () => {
  it.each<[string, Message, boolean]>([
    ['an empty streaming reply is left to the working row', { id: 'streaming-1', role: 'assistant', content: '' }, false],
    ['a streaming reply with text is drawn', { id: 'streaming-1', role: 'assistant', content: 'Hi' }, true],
    ['a streaming reply with only a card is drawn', { id: 'streaming-1', role: 'assistant', cards: [{ type: 'x' }] }, true],
    ['a streaming reply with research is drawn', { id: 'streaming-1', role: 'assistant', research: { running: true } }, true],
    ['an empty stored reply is drawn', { id: 'a1', role: 'assistant', content: '' }, true],
  ])('%s', (_name, message, drawn) => {
    expect(drawsRow(message)).toBe(drawn);
  });

  const types = (cards: Card[]) => routedCards({ id: 'm', role: 'assistant', cards }).map((c) => c.card.type);

  it.each<[string, Card[], string[]]>([
    ['browser and file-read cards are drawn elsewhere', [{ type: 'browser' }, { type: 'file_read' }, { type: 'link' }], ['link']],
    [
      'a file set hides the file cards of its members and its zip',
      [
        { type: 'file', artifact_id: 'a' },
        { type: 'file', artifact_id: 'z' },
        { type: 'file', artifact_id: 'other' },
        { type: 'file_set', files: [{ artifact_id: 'a' }, 'b'], zip: { artifact_id: 'z' } },
      ],
      ['file', 'file_set'],
    ],
    [
      'a started image is hidden when a task progress card shows its task',
      [{ type: 'image_started', task_id: 't1' }, { type: 'image_started', task_id: 't2' }, { type: 'task_progress', task_id: 't1' }],
      ['image_started', 'task_progress'],
    ],
  ])('%s', (_name, cards, shown) => {
    expect(types(cards)).toEqual(shown);
  });

  it('keeps each routed card at its index in the message', () => {
    const routed = routedCards({ id: 'm', role: 'assistant', cards: [{ type: 'browser' }, { type: 'link' }] });
    expect(routed.map((r) => r.index)).toEqual([1]);
  });
});
