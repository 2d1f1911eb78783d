// The composer over a draft store: a key press draws the composer alone.

import { Composer, type ComposerProps } from './Composer';
import { type DraftStore, useDraft } from './draftStore';

export type DraftedComposerProps = Omit<ComposerProps, 'draft' | 'setDraft'> & { draft: DraftStore };

export function DraftedComposer({ draft, ...props }: DraftedComposerProps) {
  return <Composer {...props} draft={useDraft(draft)} setDraft={draft.set} />;
}
