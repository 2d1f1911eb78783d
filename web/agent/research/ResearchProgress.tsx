// The live research run under a streaming reply: its plain-language steps with a timer, and Stop.

import { Square } from 'lucide-react';
import { useMemo, useRef } from 'react';
import { ActivityFeed } from '../activity/ActivityFeed';
import { type ResearchItem, researchStepsToSteps } from '../activity/mappers';
import type { ActivityRun } from '../activity/types';
import './research.css';

export interface ResearchProgressProps {
  events: readonly unknown[];
  startedAt: number | undefined;
  running: boolean;
  onStop: () => void;
}

const iso = (ms: number | undefined) => (typeof ms === 'number' && Number.isFinite(ms) ? new Date(ms).toISOString() : null);

export function ResearchProgress({ events, startedAt, running, onStop }: ResearchProgressProps) {
  // The run ends the moment this line sees it stop running.
  const endedAt = useRef<number | null>(null);
  if (running) endedAt.current = null;
  else if (endedAt.current === null) endedAt.current = Date.now();
  const ended = running ? null : endedAt.current;
  const started = iso(startedAt);
  const items = events.filter((e): e is ResearchItem => !!e && typeof e === 'object');
  const steps = useMemo(() => researchStepsToSteps('live', items, started, running), [items, started, running]);
  const run: ActivityRun = { kind: 'research', id: 'live', status: running ? 'working' : 'done', started_at: started, ended_at: iso(ended ?? undefined) };
  return (
    <div className="research-progress" role="status" aria-live="polite" data-testid="research-progress">
      <ActivityFeed run={run} events={steps} title="Checking this thoroughly" />
      {running && (
        <button type="button" className="kc-plain research-stop" aria-label="Stop the research" onClick={onStop}>
          <Square size={12} aria-hidden="true" /> Stop
        </button>
      )}
    </div>
  );
}
