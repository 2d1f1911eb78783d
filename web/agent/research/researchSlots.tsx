// The live progress line of a streaming reply's research. Stop travels as a page event to the send path.

import type { ReactNode } from 'react';
import { ResearchProgress } from './ResearchProgress';
import type { ChatRow } from '../screen/types';

const stopResearch = () => window.dispatchEvent(new Event('korvi:research-stop'));

/** The row slot that draws a streaming reply's research progress. */
export const researchSlots = {
  research: (m: ChatRow): ReactNode => {
    const r = m.research;
    if (!r) return null;
    return <ResearchProgress events={Array.isArray(r.events) ? r.events : []} startedAt={r.startedAt} running={r.running === true} onStop={stopResearch} />;
  },
};
