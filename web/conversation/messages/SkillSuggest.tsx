// A skill Korvi suggests turning on for this chat.

import { useState } from 'react';
import { errorText } from '../../core/api';
import { api } from '../../core/apiTable';

export interface SkillSuggestCard {
  type: string;
  state?: unknown;
  name?: unknown;
  text?: unknown;
  skill_id?: unknown;
}

export const SKILLS_CHANGED_EVENT = 'korvi:skills-changed';

export function skillStatusLine(state: string, name: string): string | null {
  if (state === 'chat') return `${name} is on for this chat. You can turn it off in the + menu.`;
  if (state === 'always') return `${name} is on. You can turn it off in Skills.`;
  return null;
}

function answerError(err: unknown): string {
  const message = err instanceof Error ? err.message : '';
  if (/^409\b/.test(message)) return errorText(err);
  if (/^404\b/.test(message)) return "This suggestion isn't available any more.";
  return "That didn't save. Try again.";
}

export interface SkillSuggestProps {
  card: SkillSuggestCard;
  conversationId: string;
  messageId: string;
  /** The assistant is speaking: an open suggestion waits until it stops. */
  speaking?: boolean;
  onReloadMessages?: () => void;
}

export function SkillSuggest({ card, conversationId, messageId, speaking = false, onReloadMessages }: SkillSuggestProps) {
  const [answered, setAnswered] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const cardState = typeof card.state === 'string' ? card.state : 'open';
  const state = cardState === 'open' && answered ? answered : cardState;
  const name = typeof card.name === 'string' ? card.name : '';

  if (state === 'later' || (state === 'open' && speaking)) return null;
  if (state !== 'open') {
    const line = skillStatusLine(state, name);
    return line ? <p className="skill-suggest-status muted">{line}</p> : null;
  }

  const answer = async (action: 'chat' | 'later') => {
    setBusy(true);
    setError('');
    try {
      const reply = (await api.answerSkillSuggestion(conversationId, {
        message_id: messageId,
        skill_id: card.skill_id,
        action,
      })) as { card?: { state?: unknown } } | null;
      const next = reply?.card?.state;
      setAnswered(typeof next === 'string' ? next : action);
      if (action === 'chat') window.dispatchEvent(new Event(SKILLS_CHANGED_EVENT));
    } catch (err) {
      setError(answerError(err));
    } finally {
      setBusy(false);
      onReloadMessages?.();
    }
  };

  return (
    <div className="message-card skill-suggest" data-testid="skill-suggest">
      <p>{typeof card.text === 'string' ? card.text : ''}</p>
      <div className="card-actions">
        <button type="button" className="kc-btn kc-steel" disabled={busy} aria-label={`Turn on for this chat: ${name}`} onClick={() => void answer('chat')}>
          Turn on for this chat
        </button>
        <button className="kc-btn kc-dark kc-small" type="button" disabled={busy} aria-label={`Not now: ${name}`} onClick={() => void answer('later')}>
          Not now
        </button>
      </div>
      {error && (
        <p className="card-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
