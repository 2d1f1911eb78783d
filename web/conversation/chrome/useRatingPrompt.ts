// Decides when the rating card is offered, for which chat, and reports its answer, dismissal and
// display to the backend. The backend's state is asked again before every offer.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  CHECK_SLACK_MS,
  type ChatFacts,
  LEFT_CHAT_AFTER_MS,
  QUIET_MS,
  RETRY_AFTER_MS,
  SHOWN_AFTER_MS,
  chatFacts,
  verdict,
  worthAsking,
} from './ratingRules';
import type { ChatMessage } from '../types';

export interface RatingApi {
  ratingState(conversationId: string): Promise<unknown>;
  ratingShown(conversationId: string): Promise<unknown>;
  ratingSend(conversationId: string, rating: unknown, reasons: unknown, comment: string): Promise<unknown>;
  ratingDismiss(conversationId: string): Promise<unknown>;
}

export interface RatingChat {
  id: string;
  title: string;
  private: boolean;
  created: unknown;
  branched: boolean;
}

export interface RatingInputs {
  chat: RatingChat | null;
  messages: readonly ChatMessage[];
  busy: boolean;
  talking: boolean;
  speaking: boolean;
  approval: boolean;
  privateOpen: boolean;
  api: RatingApi;
}

export interface RatingCardState {
  chatId: string;
  /** Only when the card asks about a chat other than the open one. */
  title?: string;
}

export interface RatingAnswer {
  rating: 'up' | 'down';
  reasons: string[];
  comment: string;
}

interface RatingState {
  eligible: boolean;
  asked: boolean;
  lastPromptAt: number;
}

function readState(v: unknown): RatingState {
  const r = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  return {
    eligible: r.eligible === true,
    asked: r.asked === true,
    lastPromptAt: typeof r.last_prompt_at === 'number' && Number.isFinite(r.last_prompt_at) ? r.last_prompt_at : 0,
  };
}

export function useRatingPrompt(inputs: RatingInputs) {
  const [card, setCard] = useState<RatingCardState | null>(null);
  const [failed, setFailed] = useState(false);
  const live = useRef(inputs);
  live.current = inputs;
  const cardRef = useRef(card);
  cardRef.current = card;
  const asked = useRef(new Map<string, boolean>());
  const lastPromptAt = useRef(0);
  const shown = useRef(false);
  const left = useRef<{ id: string; title: string; facts: ChatFacts } | null>(null);
  const [leftVersion, setLeftVersion] = useState(0);

  const { chat, messages, busy, speaking, approval, privateOpen } = inputs;
  const facts = chatFacts(messages, { created: chat?.created, branched: chat?.branched });

  const moment = useCallback((chatId: string) => {
    const now = live.current;
    return {
      privateChat: now.privateOpen,
      talking: now.talking,
      busy: now.busy,
      speaking: now.speaking,
      approval: now.approval,
      asked: asked.current.get(chatId) === true,
      lastPromptAt: lastPromptAt.current,
      now: Date.now(),
    };
  }, []);

  /** Reads the backend's state; null when it failed or says no. */
  const ask = useCallback(async (chatId: string): Promise<RatingState | null> => {
    let state: RatingState;
    try {
      state = readState(await live.current.api.ratingState(chatId));
    } catch {
      return null;
    }
    lastPromptAt.current = Math.max(lastPromptAt.current, state.lastPromptAt);
    return state.eligible && !state.asked ? state : null;
  }, []);

  const openCard = useCallback((next: RatingCardState) => {
    shown.current = false;
    setFailed(false);
    setCard(next);
  }, []);

  // The open chat: a check at the end of its quiet time, planned again whenever what it depends on changes.
  const chatId = chat?.id ?? null;
  const chatPrivate = chat?.private === true;
  const worth = worthAsking(facts);
  useEffect(() => {
    if (!chatId || chatPrivate || !worth || card) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let cancelled = false;
    const check = async () => {
      if (!(await ask(chatId)) || cancelled) return;
      const now = live.current;
      if (now.chat?.id !== chatId) return;
      const v = verdict(chatFacts(now.messages, { created: now.chat.created, branched: now.chat.branched }), moment(chatId), true);
      if (v.ask) openCard({ chatId });
      else if (v.wait !== undefined) timer = setTimeout(() => void check(), v.wait + CHECK_SLACK_MS);
    };
    const quietLeft = Math.max(0, facts.latest + QUIET_MS - Date.now());
    timer = setTimeout(() => void check(), quietLeft + CHECK_SLACK_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [chatId, chatPrivate, worth, facts.users, facts.korvi, facts.latest, busy, speaking, approval, card, ask, moment, openCard]);

  // Leaving a chat remembers it when it was worth asking; a card about another chat closes.
  // `previous` holds what the last render showed; it is updated after this check runs.
  const previous = useRef<{ chat: RatingChat | null; facts: ChatFacts }>({ chat, facts });
  useEffect(() => {
    const before = previous.current;
    if (!before.chat || before.chat.id === chatId) return;
    if (!before.chat.private && worthAsking(before.facts)) {
      left.current = { id: before.chat.id, title: before.chat.title, facts: before.facts };
      setLeftVersion((v) => v + 1);
    }
    if (cardRef.current && cardRef.current.chatId !== chatId) setCard(null);
  }, [chatId]);
  useEffect(() => {
    previous.current = { chat, facts };
  });

  // The left chat is asked about once the screen shows it again or an empty chat, and nothing else goes on.
  const emptyView = messages.length === 0;
  const calm = !busy && !speaking && !approval && !privateOpen;
  useEffect(() => {
    const l = left.current;
    if (!l || !calm || card) return;
    if (chatId !== l.id && !emptyView) return;
    const timer = setTimeout(async () => {
      if (left.current !== l) return;
      if (!(await ask(l.id))) {
        if (left.current === l) left.current = null;
        return;
      }
      if (left.current !== l) return;
      const v = verdict(l.facts, moment(l.id), false);
      if (!v.ask) return;
      left.current = null;
      const openId = live.current.chat?.id ?? null;
      openCard(openId === l.id ? { chatId: l.id } : { chatId: l.id, title: l.title });
    }, LEFT_CHAT_AFTER_MS);
    return () => clearTimeout(timer);
  }, [leftVersion, chatId, emptyView, calm, card, ask, moment, openCard]);

  // Closing: a card about another chat once this chat has messages; any card while busy, speaking or private.
  useEffect(() => {
    if (!card) return;
    if ((card.chatId !== chatId && !emptyView) || busy || speaking || privateOpen) setCard(null);
  }, [card, chatId, emptyView, busy, speaking, privateOpen]);

  const markShown = useCallback((id: string) => {
    if (shown.current) return;
    shown.current = true;
    asked.current.set(id, true);
    lastPromptAt.current = Date.now();
    live.current.api.ratingShown(id).catch(() => {});
  }, []);

  // A card that stays up for two seconds counts as asked.
  useEffect(() => {
    if (!card) return;
    const timer = setTimeout(() => markShown(card.chatId), SHOWN_AFTER_MS);
    return () => clearTimeout(timer);
  }, [card, markShown]);

  const retry = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const answers = useRef(0);
  useEffect(() => () => clearTimeout(retry.current), []);

  const answer = useCallback(
    (a: RatingAnswer) => {
      const current = cardRef.current;
      if (!current) return;
      markShown(current.chatId);
      setFailed(false);
      // A newer answer replaces an older one: the older one's retry must not send it again later.
      clearTimeout(retry.current);
      const mine = ++answers.current;
      const send = () => live.current.api.ratingSend(current.chatId, a.rating, a.reasons, a.comment);
      send().catch(() => {
        if (answers.current !== mine) return;
        retry.current = setTimeout(() => void send().catch(() => answers.current === mine && setFailed(true)), RETRY_AFTER_MS);
      });
    },
    [markShown],
  );

  const dismiss = useCallback(() => {
    const current = cardRef.current;
    if (!current) return;
    markShown(current.chatId);
    live.current.api.ratingDismiss(current.chatId).catch(() => {});
    setCard(null);
  }, [markShown]);

  const close = useCallback(() => setCard(null), []);

  return { card, failed, answer, dismiss, close };
}
