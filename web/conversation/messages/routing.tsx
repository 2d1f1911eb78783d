// `renderCard` as the main screen builds it: pack cards to the pack card host, approvals to the
// approval card, everything else through `MessageCard`.

import type { ReactNode } from 'react';
import { ApprovalCard, type ApprovalDecision } from './approval/ApprovalCard';
import { MessageCard, type MessageCardCallbacks } from './MessageCard';
import type { Card, Message, RenderCard } from './types';

export interface RenderCardOptions extends MessageCardCallbacks {
  /** Card types any pack registered. */
  packCardTypes: ReadonlySet<string>;
  /** The pack card host, given the card (it finds the pack by the text before the first "_"). */
  renderPackCard: (card: Card) => ReactNode;
  /** `decideApproval` for an approval card. */
  decideApproval: (approvalId: string, decision: ApprovalDecision) => Promise<unknown>;
  replyRunning: boolean;
  /** The last message's id: research cards are active on it while no reply runs. */
  lastMessageId?: string | null;
  speaking?: boolean;
}

export type CardDestination = 'pack' | 'approval' | 'hidden' | 'switch';

/** Where a card goes; the social approval is drawn below the list, not in the reply. */
export function cardDestination(card: Card, packCardTypes: ReadonlySet<string>): CardDestination {
  if (packCardTypes.has(card.type)) return 'pack';
  if (card.type === 'approval') return card.tool === 'social_post' ? 'hidden' : 'approval';
  return 'switch';
}

export function buildRenderCard(o: RenderCardOptions): RenderCard {
  return function renderCard(card: Card, index: number, message: Message): ReactNode {
    switch (cardDestination(card, o.packCardTypes)) {
      case 'pack':
        return o.renderPackCard(card);
      case 'approval':
        return <ApprovalCard card={card} onDecide={o.decideApproval} replyRunning={o.replyRunning} />;
      case 'hidden':
        return null;
      default:
        return (
          <MessageCard
            {...o}
            card={card}
            messageId={message.id}
            createdAt={message.created_at}
            conversationId={String(message.conversation_id ?? '')}
            index={index}
            researchActive={!o.replyRunning && o.lastMessageId === message.id}
            speaking={o.speaking}
          />
        );
    }
  };
}
