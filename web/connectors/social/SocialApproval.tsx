// The chat cards of a prepared social post: the summary in the reply, and the approval the main
// screen draws below the chat while the post waits.

import type { ApprovalProps, CardProps } from '../../core/contribution';
import { SocialPostApprovalCard, SocialSummaryCard } from './PostCards';
import type { PostDraft } from './rules';

const asDrafts = (v: unknown): PostDraft[] => (Array.isArray(v) ? (v as PostDraft[]).filter((d) => d && typeof d.platform === 'string') : []);
const asKeys = (v: unknown): string[] => (Array.isArray(v) ? v.filter((k): k is string => typeof k === 'string') : []);

export function SocialSummaryInChat({ card }: CardProps) {
  return <SocialSummaryCard drafts={asDrafts(card.drafts)} scheduleAt={card.schedule_at} />;
}

export function SocialPendingApproval(props: ApprovalProps) {
  const { approval, disabled, onDecide } = props;
  const args = ((approval.payload as { arguments?: Record<string, unknown> } | null | undefined)?.arguments ?? {}) as Record<string, unknown>;
  return (
    <SocialPostApprovalCard
      key={approval.id}
      approvalId={approval.id}
      drafts={asDrafts(args.drafts)}
      selected={asKeys(args.selected)}
      scheduleAt={typeof args.schedule_at === 'string' ? args.schedule_at : null}
      disabled={disabled}
      onDecide={onDecide}
    />
  );
}
