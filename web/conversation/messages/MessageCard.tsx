// The card switch: every card type that is neither a pack's nor an approval is drawn here, by the
// renderer of the feature that owns it. Features register their renderers; a type whose feature
// has not registered one yet keeps an empty, hidden placeholder, and unknown types draw nothing.

import type { ComponentType } from 'react';
import type { CardProps as MessageCardProps } from '../../core/contribution';
import { InlineCard, INLINE_TYPES } from './InlineCards';
import { MemoryNote } from './MemoryNote';
import { isPageMade } from './rowRules';
import { SkillSuggest } from './SkillSuggest';
import type { Card } from './types';

// The props a card renderer gets live in core, so features draw their cards without this module.
export type { CardCallbacks as MessageCardCallbacks, CardProps as MessageCardProps } from '../../core/contribution';

/** Which feature draws each card type that is not the conversation's own. */
export const FEATURE_CARD_TYPES: Record<string, string> = {
  mac_permission: 'permissions',
  connect_offer: 'permissions',
  reminder_calendar: 'permissions',
  feedback_draft: 'feedback',
  selftest: 'feedback',
  selftest_estimate: 'feedback',
  away_plan: 'devices',
  car_status: 'devices',
  tesla_virtual_key: 'devices',
  your_day: 'day',
  day_actions: 'day',
  deliveries: 'day',
  tracking: 'day',
  subscriptions: 'day',
  money_month: 'day',
  mail_announce: 'day',
  mail_details: 'day',
  mail_stop_confirm: 'day',
  relay_stale: 'relay',
  social_post: 'social',
  image_estimate: 'studio',
  image_started: 'studio',
  image_result: 'studio',
  video_estimate: 'studio',
  video_result: 'studio',
  midi_result: 'studio',
  mix_check: 'studio',
  browser_plan: 'browser',
  browser_setup: 'browser',
  coding_proposal: 'coding',
  coding_result: 'coding',
  schedule: 'schedules',
  schedule_change: 'schedules',
  files: 'schedules',
  research_estimate: 'research',
  scan_estimate: 'research',
  file: 'files',
  task_progress: 'files',
  file_set: 'files',
  task_failed: 'files',
};

/** The key a card is drawn under: a research report file is the research feature's. */
export function cardKey(card: Card): string {
  return card.type === 'file' && card.kind === 'research_report' ? 'research_report' : card.type;
}

const renderers = new Map<string, ComponentType<MessageCardProps>>();

/** A feature's renderer for its card types (for `file` of kind "research_report" use "research_report"). */
export function registerCardRenderer(types: readonly string[], component: ComponentType<MessageCardProps>): () => void {
  for (const t of types) renderers.set(t, component);
  return () => {
    for (const t of types) if (renderers.get(t) === component) renderers.delete(t);
  };
}

export type CardRoute = 'memory' | 'skill' | 'inline' | 'feature' | 'placeholder' | 'nothing';

/** How the switch draws a card type. */
export function cardRoute(card: Card): CardRoute {
  const key = cardKey(card);
  if (key === 'memory_saved') return 'memory';
  if (key === 'skill_suggest') return 'skill';
  if (INLINE_TYPES.has(key)) return 'inline';
  if (renderers.has(key)) return 'feature';
  if (key === 'research_report' || key in FEATURE_CARD_TYPES) return 'placeholder';
  return 'nothing';
}

/**
 * Card types whose actions name the stored reply (its id, and the card's place in it): picture and
 * video jobs, coding proposals, schedule changes, scans, self-tests, memory undo, skill answers.
 */
const NAMES_STORED_REPLY = new Set([
  'memory_saved',
  'skill_suggest',
  'image_estimate',
  'image_result',
  'video_estimate',
  'coding_proposal',
  'schedule_change',
  'scan_estimate',
  'selftest_estimate',
]);

export function MessageCard(props: MessageCardProps) {
  const drawn = drawCard(props);
  // Until its reply is stored the row has an id the backend never saw, and the stored row that
  // replaces it draws the card anew: a click before then would start nothing, so such a card's
  // controls wait (a card that acts on something else, such as a task's Stop, stays live).
  if (drawn && isPageMade(props.messageId) && NAMES_STORED_REPLY.has(cardKey(props.card)))
    return (
      <fieldset className="card-waits" disabled>
        {drawn}
      </fieldset>
    );
  return drawn;
}

function drawCard(props: MessageCardProps) {
  const { card } = props;
  switch (cardRoute(card)) {
    case 'memory':
      return <MemoryNote card={card} messageId={props.messageId} onChanged={props.onChanged} />;
    case 'skill':
      return (
        <SkillSuggest
          card={card}
          conversationId={props.conversationId}
          messageId={props.messageId}
          speaking={props.speaking}
          onReloadMessages={props.onReloadMessages}
        />
      );
    case 'inline':
      return <InlineCard card={card} onOpenChat={props.onOpenChat} />;
    case 'feature': {
      const Renderer = renderers.get(cardKey(card))!;
      return <Renderer {...props} />;
    }
    case 'placeholder':
      return <div className="message-card card-placeholder" data-testid="card-placeholder" data-card-type={cardKey(card)} hidden />;
    default:
      return null;
  }
}
