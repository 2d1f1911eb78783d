// The main screen's side of second opinions: the cards under each reply, asking and retrying, and
// continuing the chat with the provider that answered.

import { type ReactNode, useCallback, useMemo } from 'react';
import { SecondOpinions, type RenderAnswer } from './OpinionCards';
import { providerName, type Opinion } from './rules';
import { useSecondOpinions } from './useSecondOpinions';
import { api } from '../../core/apiTable';
import type { ChatRow } from '../screen/types';

export interface OpinionSlots {
  opinions: (m: ChatRow) => ReactNode;
  askOpinion: (m: ChatRow) => void;
}

export interface OpinionsHostInputs {
  conversationId: string | null;
  privateChat: boolean;
  notice: (line: string) => void;
  /** Draws an answer's text (the chat's markdown). */
  renderAnswer: RenderAnswer;
  /** Sets the model picker to this provider in automatic mode, so the next message goes there. */
  choose: (provider: string) => void;
}

export function useOpinionsHost(o: OpinionsHostInputs): OpinionSlots {
  const { cards, ask, collapse, markContinued } = useSecondOpinions(o.conversationId, o.privateChat);
  const { conversationId, privateChat, notice, renderAnswer, choose } = o;

  const continueWith = useCallback(
    (card: Opinion) => {
      if (!conversationId) return;
      const name = card.name || providerName(card.provider);
      api.continueSecondOpinion(conversationId, card.provider, card.id ?? '', privateChat ? card.answer : '').then(
        () => {
          choose(card.provider);
          markContinued(card.key);
          notice(`Your next message goes to ${name}. Change it any time in the model picker.`);
        },
        () => notice(`Couldn't switch to ${name}.`),
      );
    },
    [conversationId, privateChat, markContinued, notice, choose],
  );

  const opinions = useCallback(
    (m: ChatRow) => {
      const mine = cards.filter((c) => c.message_id === m.id);
      if (!mine.length) return null;
      return (
        <SecondOpinions
          messageId={String(m.id)}
          cards={mine}
          worker={typeof m.provider === 'string' && m.provider !== 'local' ? m.provider : 'anthropic'}
          privateChat={privateChat}
          renderAnswer={renderAnswer}
          onAsk={(provider) => ask(String(m.id), provider)}
          onRetry={(c) => ask(String(m.id), c.provider || null, c.key)}
          onCollapse={(c, v) => collapse(c.key, v)}
          onContinue={continueWith}
          canContinue
        />
      );
    },
    [cards, privateChat, ask, collapse, continueWith, renderAnswer],
  );
  const askOpinion = useCallback((m: ChatRow) => ask(String(m.id), null), [ask]);
  return useMemo(() => ({ opinions, askOpinion }), [opinions, askOpinion]);
}
