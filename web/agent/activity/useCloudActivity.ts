// The open conversation's cloud activity, kept by one poll per conversation.

import { useEffect, useState } from 'react';
import { api } from '../../core/apiTable';
import { CloudActivityPoll, type ActivitySource, type Envelope } from './activityPoll';
import { NO_ACTIVITY, type CloudActivity } from './types';

export function activitySource(conversationId: string): ActivitySource {
  const base = `conversations/${encodeURIComponent(conversationId)}`;
  return {
    activity: (after, limit) => api.cloudActivity<Envelope | null>(`${base}/activity?after=${after}&limit=${limit}`),
    jobs: () => api.cloudActivity<Envelope | null>(`${base}/background-jobs`),
  };
}

/** `refreshKey` changes when the chat does (new messages, a reply starting): the poll asks at once. */
export function useCloudActivity(conversationId: string | null, refreshKey: number, source: (id: string) => ActivitySource = activitySource): CloudActivity {
  const [state, setState] = useState<{ id: string | null; activity: CloudActivity }>({ id: null, activity: NO_ACTIVITY });
  const [poll, setPoll] = useState<CloudActivityPoll | null>(null);
  useEffect(() => {
    if (!conversationId) {
      setPoll(null);
      return;
    }
    const p = new CloudActivityPoll(source(conversationId), (activity) => setState({ id: conversationId, activity }));
    setPoll(p);
    return () => p.dispose();
    // A new source function for the same chat must not restart its poll.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conversationId]);
  useEffect(() => {
    poll?.refresh();
  }, [poll, refreshKey]);
  return state.id === conversationId ? state.activity : NO_ACTIVITY;
}
