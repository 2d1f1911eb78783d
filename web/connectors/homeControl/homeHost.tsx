// The home card in the workspace panel: `korvi-open-home` (from the home connections; the settings
// dialog closes itself on it) shows it even before a home is connected and opens the panel; "Ask
// Korvi" fills the composer. While a reply runs, the chat shows the lights' progress too.

import { useEffect, useState } from 'react';
import { HomeCard, useLightProgress } from '.';

export const OPEN_HOME = 'korvi-open-home';
const CHAT_PROGRESS_MS = 800;

export function useHomeHost(o: {
  projectId: string | null;
  replying: boolean;
  openWorkspace(): void;
  setDraft(text: string): void;
  focusComposer(): void;
}) {
  const [forced, setForced] = useState(false);
  const { openWorkspace, setDraft, focusComposer } = o;
  useEffect(() => {
    const open = () => {
      setForced(true);
      openWorkspace();
    };
    window.addEventListener(OPEN_HOME, open);
    return () => window.removeEventListener(OPEN_HOME, open);
  }, [openWorkspace]);
  const chatProgress = useLightProgress(o.replying, CHAT_PROGRESS_MS);
  const node = (
    <HomeCard
      forced={forced}
      projectId={o.projectId}
      onAskKorvi={(text) => {
        setDraft(text);
        focusComposer();
      }}
    />
  );
  return { node, chatProgress };
}
