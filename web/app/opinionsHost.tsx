// The main screen's side of second opinions: the cards under each reply, asking and retrying, and
// continuing the chat with the provider that answered.

import { type ReactNode, useCallback, useMemo } from 'react';
import { type Opinion, SecondOpinions, providerName, useSecondOpinions } from '../agent';
import { api } from '../core/apiTable';
import { Markdown, type Message } from '../conversation/messages';

const renderAnswer = (text: string, sources: unknown[] | undefined) => <Markdown text={text} sources={sources} />;

export interface OpinionSlots {
  opinions: (m: Message) => ReactNode;
  askOpinion: (m: Message) => void;
}

export interface OpinionsHostInputs {
  conversationId: string | null;
  privateChat: boolean;
  notice: (line: string) => void;
  /** Sets the model picker to this provider in automatic mode, so the next message goes there. */
  choose: (provider: string) => void;
}

export function useOpinionsHost(o: OpinionsHostInputs): OpinionSlots {
  const { cards, ask, collapse, markContinued } = useSecondOpinions(o.conversationId, o.privateChat);
  const { conversationId, privateChat, notice, choose } = o;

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
    (m: Message) => {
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
    [cards, privateChat, ask, collapse, continueWith],
  );
  const askOpinion = useCallback((m: Message) => ask(String(m.id), null), [ask]);
  return useMemo(() => ({ opinions, askOpinion }), [opinions, askOpinion]);
}
