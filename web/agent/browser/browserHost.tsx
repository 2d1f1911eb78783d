// The main screen's side of Korvi's browsers: the cloud browser tabs of each chat, and the local browser card while the open chat's browser is shown.
// Both go into the workspace panel's browser slot, the cloud tabs first.

import { type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import { CloudBrowserTabs } from './CloudBrowserTabs';
import { cloudBrowserTaskOf, OPEN_CLOUD_BROWSER } from './events';
import { LocalBrowserCard } from './LocalBrowserCard';
import { NO_TABS, type TabState, closeAllTabs, closeTab, markEnded, openTab, selectTab, tabsKey } from './tabs';

export interface BrowserHost {
  /** What the workspace panel's browser slot shows, or null. */
  node: ReactNode;
  /** Shows the open chat's local browser card and opens the panel (the chat stream's `browser` event, the row's chip). */
  showLocal: () => void;
}

export function useBrowserHost({ conversation, openWorkspace }: { conversation: { id?: unknown; is_private?: unknown } | null; openWorkspace: () => void }): BrowserHost {
  const [tabs, setTabs] = useState<TabState>({});
  const [localFor, setLocalFor] = useState<string | null>(null);
  const key = tabsKey(conversation);
  const conversationId = conversation?.id === undefined || conversation.id === null ? null : String(conversation.id);
  const current = useRef({ key, conversationId, openWorkspace });
  current.current = { key, conversationId, openWorkspace };

  useEffect(() => {
    const onOpen = (e: Event) => {
      const id = cloudBrowserTaskOf((e as CustomEvent).detail);
      if (id === null) return;
      setTabs((s) => openTab(s, current.current.key, id));
      current.current.openWorkspace();
    };
    window.addEventListener(OPEN_CLOUD_BROWSER, onOpen);
    return () => window.removeEventListener(OPEN_CLOUD_BROWSER, onOpen);
  }, []);

  const showLocal = useCallback(() => {
    if (current.current.conversationId === null) return;
    setLocalFor(current.current.conversationId);
    current.current.openWorkspace();
  }, []);

  const chat = tabs[key] ?? NO_TABS;
  let node: ReactNode = null;
  if (chat.tabs.length > 0)
    node = (
      <CloudBrowserTabs
        chat={chat}
        onSelect={(id) => setTabs((s) => selectTab(s, key, id))}
        onClose={(id) => setTabs((s) => closeTab(s, key, id))}
        onCloseAll={() => setTabs((s) => closeAllTabs(s, key))}
        onEnded={(id) => setTabs((s) => markEnded(s, id))}
      />
    );
  else if (conversationId !== null && localFor === conversationId)
    node = <LocalBrowserCard key={conversationId} conversationId={conversationId} onInactive={() => setLocalFor((c) => (c === conversationId ? null : c))} />;
  return { node, showLocal };
}
