// The main screen's side of research: the research cards in the card switch and the live progress
// line of a streaming reply. Choices and Stop travel as page events to the send path.

import type { ReactNode } from 'react';
import { AnalystScanCard, ResearchEstimateCard, ResearchReportCard } from '../agent/research/ResearchCards';
import { ResearchProgress } from '../agent/research/ResearchProgress';
import { api } from '../core/apiTable';
import { type Message, type MessageCardProps, registerCardRenderer } from '../conversation/messages';

const choose = (choice: 'start' | 'quick') => () => window.dispatchEvent(new CustomEvent('korvi:research-choice', { detail: { choice } }));

function ResearchCardInChat(props: MessageCardProps) {
  const { card } = props;
  if (card.type === 'research_estimate')
    return <ResearchEstimateCard card={card} active={props.researchActive === true} onStart={choose('start')} onQuick={choose('quick')} />;
  if (card.type === 'scan_estimate')
    return (
      <AnalystScanCard
        card={card}
        conversationId={props.conversationId}
        messageId={props.messageId}
        index={props.index}
        onStarted={() => props.onReloadMessages?.()}
      />
    );
  // Opening or saving a report that is gone says nothing: the card stays as it was.
  return (
    <ResearchReportCard
      card={card}
      onOpen={(id) => void api.openFile('upload', id, false).catch(() => {})}
      onSave={(id) => void api.saveFile('upload', id).catch(() => {})}
    />
  );
}

registerCardRenderer(['research_estimate', 'scan_estimate', 'research_report'], ResearchCardInChat);

const stopResearch = () => window.dispatchEvent(new Event('korvi:research-stop'));

/** The row slot that draws a streaming reply's research progress. */
export const researchSlots = {
  research: (m: Message): ReactNode => {
    const r = m.research;
    if (!r) return null;
    return <ResearchProgress events={Array.isArray(r.events) ? r.events : []} startedAt={r.startedAt} running={r.running === true} onStop={stopResearch} />;
  },
};
