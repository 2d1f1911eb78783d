// What the agent feature offers the main screen: the chat cards of agent work, studios, browsers,
// coding sessions, research and schedules, and its settings tabs.

import type { CardProps, Contribution } from '../core/contribution';
import { api } from '../core/apiTable';
import { AGENT_CARD_TYPES, AgentCard } from './cards';
import { BrowserPlanCard, BrowserSetupCard } from './browser/BrowserCards';
import { CodingProposalCard, CodingResultCard } from './coding/CodingCards';
import { AnalystScanCard, ResearchEstimateCard, ResearchReportCard } from './research/ResearchCards';
import { ScheduleCard, ScheduleChangeCard } from './schedules/ScheduleCards';
import type { ScheduleEditAsk } from './schedules/schedulesHost';
import { lazyPart } from '../core/ui';

// The settings tabs load when they are first shown.
const ApplePanel = lazyPart(() => import('./apple/ApplePanel').then((m) => m.ApplePanel));
const BrowserSettingsTab = lazyPart(() => import('./browser/BrowserSettings').then((m) => m.BrowserSettingsTab));

function AgentCardInChat(props: CardProps) {
  const { onMakeAnotherVideo, card } = props;
  return (
    <AgentCard
      card={card}
      messageId={props.messageId}
      index={props.index}
      onReloadMessages={props.onReloadMessages}
      onMakeAnother={onMakeAnotherVideo && (() => onMakeAnotherVideo(card))}
      onEditImage={props.onEditImage}
    />
  );
}

function BrowserCardInChat({ card }: CardProps) {
  return card.type === 'browser_setup' ? <BrowserSetupCard card={card} /> : <BrowserPlanCard card={card} />;
}

function ProposalInChat(props: CardProps) {
  return <CodingProposalCard card={props.card} messageId={props.messageId} index={props.index} onStarted={props.onChanged} onShow={props.onShowCoding} />;
}

function ResultInChat(props: CardProps) {
  return <CodingResultCard card={props.card} onShow={props.onShowCoding} onChanged={props.onChanged} />;
}

// Research choices travel as page events to the send path.
const choose = (choice: 'start' | 'quick') => () => window.dispatchEvent(new CustomEvent('korvi:research-choice', { detail: { choice } }));

function ResearchCardInChat(props: CardProps) {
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

function ScheduleCardInChat(props: CardProps) {
  const { card } = props;
  if (card.type === 'schedule_change')
    return <ScheduleChangeCard card={card} messageId={props.messageId} index={props.index} onChanged={() => props.onChanged?.()} />;
  return (
    <ScheduleCard
      scheduleId={String(card.schedule_id ?? '')}
      onEdit={(schedule, activate) => props.onEditSchedule?.({ type: 'schedule_edit', schedule, activate } satisfies ScheduleEditAsk)}
      onOpenScheduled={() => props.onOpenScheduled?.()}
      onChanged={() => props.onChanged?.()}
    />
  );
}

export const agentContribution: Contribution = {
  name: 'agent',
  cards: [
    { types: AGENT_CARD_TYPES, render: AgentCardInChat },
    { types: ['browser_plan', 'browser_setup'], render: BrowserCardInChat },
    { types: ['coding_proposal'], render: ProposalInChat },
    { types: ['coding_result'], render: ResultInChat },
    { types: ['research_estimate', 'scan_estimate', 'research_report'], render: ResearchCardInChat },
    { types: ['schedule', 'schedule_change'], render: ScheduleCardInChat },
  ],
  settings: () => ({ browser: <BrowserSettingsTab />, apple: <ApplePanel /> }),
};
