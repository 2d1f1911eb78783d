// The second opinions under a reply: one card per opinion, streaming in place, and an offer to ask
// the next provider until every available one has answered.

import { ArrowRight, ChevronDown, ChevronUp, LoaderCircle, Search, TriangleAlert, Users } from 'lucide-react';
import { type ReactNode, useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { comparisonNote, fileNote, metaLine, nextOffer, opinionTitle, type Opinion, type OpinionOptions } from './rules';
import './opinions.css';

/** Draws an answer as Markdown with its sources (the conversation's renderer, handed in). */
export type RenderAnswer = (text: string, sources: unknown[] | undefined) => ReactNode;

export interface OpinionCardProps {
  card: Opinion;
  position: number;
  privateChat: boolean;
  renderAnswer: RenderAnswer;
  onRetry: () => void;
  onCollapse: (collapsed: boolean) => void;
  onContinue: () => void;
  canContinue: boolean;
}

export function OpinionCard({ card: o, position, privateChat, renderAnswer, onRetry, onCollapse, onContinue, canContinue }: OpinionCardProps) {
  const title = opinionTitle(position, o.name);
  const streaming = o.status === 'streaming';
  const icon = streaming ? <LoaderCircle size={14} className="spin" aria-hidden="true" /> : o.status === 'failed' ? <TriangleAlert size={14} aria-hidden="true" /> : <Users size={14} aria-hidden="true" />;
  const note = fileNote(o);
  const compare = o.status === 'done' ? comparisonNote(o.comparison) : null;
  return (
    <section className={`opinion-card ${o.status}`} aria-label={title} data-testid="opinion-card">
      <header className="opinion-head">
        {icon}
        <strong>{title}</strong>
        {!streaming && <span className="opinion-meta">{metaLine(o)}</span>}
        <button type="button" className="icon-btn" aria-label={o.collapsed ? 'Expand' : 'Collapse'} onClick={() => onCollapse(!o.collapsed)}>
          {o.collapsed ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronUp size={14} aria-hidden="true" />}
        </button>
      </header>
      {!o.collapsed && (
        <>
          {note && <p className="opinion-note">{note}</p>}
          {privateChat && <p className="opinion-note">{`Private chat: your question and Korvi's reply went to ${o.name}'s provider for this answer. Nothing is kept.`}</p>}
          {o.searching && (
            <p className="opinion-searching">
              <Search size={12} aria-hidden="true" /> {o.searching}
            </p>
          )}
          {o.status === 'failed' ? (
            <>
              {o.answer && renderAnswer(o.answer, o.sources)}
              <div className="opinion-error" role="alert">
                {o.error}{' '}
                <button type="button" className="link-btn" onClick={onRetry}>
                  Try again
                </button>
              </div>
            </>
          ) : o.answer ? (
            <div className="opinion-answer" data-testid="opinion-answer">
              {renderAnswer(o.answer, o.sources)}
            </div>
          ) : (
            !o.searching && <p className="opinion-writing">{`${o.name} is writing its answer…`}</p>
          )}
          {compare && <p className="opinion-compare">{compare}</p>}
          {!streaming && (
            <div className="opinion-actions">
              {o.continued ? (
                <span>{`The chat continues with ${o.name}`}</span>
              ) : (
                o.status === 'done' &&
                canContinue && (
                  <button type="button" className="kc-btn kc-steel" onClick={onContinue}>
                    {`Continue with ${o.name}`} <ArrowRight size={13} aria-hidden="true" />
                  </button>
                )
              )}
              <button type="button" className="link-btn" onClick={() => onCollapse(true)}>
                Collapse
              </button>
            </div>
          )}
        </>
      )}
    </section>
  );
}

export interface SecondOpinionsProps {
  messageId: string;
  cards: Opinion[];
  /** The provider that wrote the reply. */
  worker?: string;
  privateChat: boolean;
  renderAnswer: RenderAnswer;
  onAsk: (provider: string) => void;
  onRetry: (card: Opinion) => void;
  onCollapse: (card: Opinion, collapsed: boolean) => void;
  onContinue: (card: Opinion) => void;
  canContinue: boolean;
}

export function SecondOpinions(props: SecondOpinionsProps) {
  const { cards, messageId } = props;
  const [options, setOptions] = useState<OpinionOptions | null>(null);
  const asked = cards.filter((c) => c.status !== 'failed').map((c) => c.provider);
  const askedKey = asked.join(',');
  const settled = cards.length > 0 && cards[cards.length - 1].status !== 'streaming';
  useEffect(() => {
    if (!settled) return;
    let live = true;
    api.secondOpinionOptions(messageId, askedKey ? askedKey.split(',') : []).then(
      (o) => live && setOptions(o && typeof o === 'object' && Array.isArray((o as OpinionOptions).providers) ? (o as OpinionOptions) : { providers: [] }),
      () => live && setOptions({ providers: [] }),
    );
    return () => {
      live = false;
    };
  }, [messageId, askedKey, settled]);
  if (!cards.length) return null;
  const offer = nextOffer(cards, options, props.worker ?? 'anthropic');
  return (
    <div className="second-opinions" data-testid="second-opinions">
      {cards.map((c, i) => (
        <OpinionCard
          key={c.key}
          card={c}
          position={i + 2}
          privateChat={props.privateChat}
          renderAnswer={props.renderAnswer}
          onRetry={() => props.onRetry(c)}
          onCollapse={(v) => props.onCollapse(c, v)}
          onContinue={() => props.onContinue(c)}
          canContinue={props.canContinue}
        />
      ))}
      {offer.kind === 'ask' && (
        <button type="button" className="link-button second-opinion" onClick={() => props.onAsk(offer.provider)}>
          {offer.label}
        </button>
      )}
      {offer.kind === 'all' && <p className="opinion-note">Every available model has answered.</p>}
    </div>
  );
}
