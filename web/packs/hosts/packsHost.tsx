// The packs as the main screen holds them: the list and its event streams, the sidebar entries,
// the open pack screen in place of the chat column, and the pack cards in replies.

import { type ReactElement, type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Pack, PackCard, PackContext, PackTarget } from '../types';
import { usePackEvents } from '../events';
import { packCardTypes } from '../registry';
import { usePacks } from '../usePacks';
import { PackBellThumb } from './PackBellThumb';
import { PackCardHost } from './PackCardHost';
import { PackEntries } from './PackEntries';
import { PackScreenHost } from './PackScreenHost';

const COMPOSER_FOCUS_DELAY_MS = 60;
/** The Settings tab that lists the packs with their switches. */
export const PACKS_SETTINGS_TAB = 'capabilities';

export interface PacksHostDeps {
  openSettings: (tab: string) => void;
  setDraft: (text: string) => void;
  focusComposer: () => void;
  /** Called for every pack event, after the packs list reloads (the bell reloads its entries). */
  onPackEvent?: () => void;
  /** The open chat: opening another one closes the pack screen. */
  openChatId: string | null;
  /** Shows a pack's element in the workspace panel (null takes it away). */
  showInWorkspace?: (element: ReactElement | null, title?: string) => void;
}

export interface PacksHost {
  packs: Pack[];
  refresh: () => void;
  /** The sidebar's entries, for its full and collapsed forms. */
  entries: (collapsed: boolean) => ReactNode;
  /** The open pack screen, drawn in place of the chat column, or null. */
  screen: ReactNode;
  open: (target: PackTarget) => void;
  close: () => void;
  /** What the message list needs to hand pack cards to their host. */
  cards: { types: ReadonlySet<string>; render: (card: PackCard) => ReactNode };
  /** The picture a pack draws beside its bell entries. */
  thumb: (n: { data?: Record<string, unknown> | null }) => ReactNode;
}

const bellThumb = (n: { data?: Record<string, unknown> | null }) => <PackBellThumb data={n.data} />;

export function usePacksHost(deps: PacksHostDeps): PacksHost {
  const { packs, refresh } = usePacks(true);
  const [target, setTarget] = useState<PackTarget | null>(null);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const reload = useCallback(() => void refresh(), [refresh]);

  const onEvent = useCallback(() => {
    void refresh();
    depsRef.current.onPackEvent?.();
  }, [refresh]);
  usePackEvents(packs, true, onEvent);

  const context = useMemo<PackContext>(
    () => ({
      openSettings: () => depsRef.current.openSettings(PACKS_SETTINGS_TAB),
      openPack: (t) => setTarget(t),
      askKorvi: (text) => {
        setTarget(null);
        depsRef.current.setDraft(text);
        setTimeout(() => depsRef.current.focusComposer(), COMPOSER_FOCUS_DELAY_MS);
      },
      showInWorkspace: (element, title) => depsRef.current.showInWorkspace?.(element, title),
      refreshPacks: reload,
    }),
    [reload],
  );

  const cards = useMemo(
    () => ({ types: packCardTypes(), render: (card: PackCard) => <PackCardHost card={card} packs={packs} context={context} /> }),
    [packs, context],
  );
  const close = useCallback(() => setTarget(null), []);
  useEffect(close, [deps.openChatId, close]);
  const entries = useCallback(
    (collapsed: boolean) => (
      <PackEntries packs={packs} active={target?.packId ?? null} onOpen={setTarget} compact={collapsed} />
    ),
    [packs, target],
  );
  const pack = target ? packs.find((p) => p.id === target.packId) : undefined;
  const screen = target ? <PackScreenHost target={target} pack={pack} context={context} onRefresh={reload} /> : null;

  return { packs, refresh: reload, entries, screen, open: setTarget, close, cards, thumb: bellThumb };
}
