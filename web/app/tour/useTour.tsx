// The main screen's side of the guided tour: starting it, lending it the voice and Settings, handing
// it what the user says, and asking to go on once a question it paused for has been answered.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../core/apiTable';
import { PLATFORM } from '../../core/bridge';
import { track } from '../../core/usage';
import { TOUR_TAB_EVENT } from '../../settings/tourTab';
import { settingsTabs } from '../../settings/tabs';
import { isTourRequest } from './phrases';
import { TourController, type TourHost } from './TourController';
import { TourView } from './TourView';

export interface TourScreen {
  voiceReplies(): boolean;
  setVoiceReplies(on: boolean): void;
  speak(text: string): void;
  stopSpeaking(): void;
  settingsOpen(): boolean;
  openSettings(tab: string): void;
  closeSettings(): void;
  /** Brings the chat screen back (from a pack's screen, say): the tour points at its parts. */
  showChat(): void;
  /** A reply is being written now. */
  replying: boolean;
}

const TABS = settingsTabs.map(([id]) => id);

async function homeConnected(): Promise<boolean> {
  try {
    const r = (await api.tourContext()) as { home_connected?: unknown } | null;
    return r?.home_connected === true;
  } catch {
    return false;
  }
}

/** What a sent text meant to the tour. */
export interface TourOffer {
  text: string;
  retry: boolean;
  attached: boolean;
  replying: boolean;
}

export function useTour(screen: TourScreen) {
  const screenRef = useRef(screen);
  screenRef.current = screen;
  const [controller, setController] = useState<TourController | null>(null);
  const current = useRef<TourController | null>(null);
  const starting = useRef(false);
  // A question the tour paused for: once its reply has been written, the tour asks to go on.
  const askAfter = useRef<'no' | 'waiting' | 'replying'>('no');

  const start = useCallback(async () => {
    if (starting.current || (current.current && !current.current.finished)) return;
    starting.current = true;
    const home = await homeConnected();
    starting.current = false;
    if (current.current && !current.current.finished) return;
    const s = () => screenRef.current;
    const host: TourHost = {
      voiceReplies: () => s().voiceReplies(),
      setVoiceReplies: (on) => s().setVoiceReplies(on),
      speak: (text) => s().speak(text),
      stopSpeaking: () => s().stopSpeaking(),
      openSettingsTab: (tab) => {
        if (s().settingsOpen()) window.dispatchEvent(new CustomEvent(TOUR_TAB_EVENT, { detail: tab }));
        else s().openSettings(tab);
      },
      closeSettings: () => s().closeSettings(),
      online: () => navigator.onLine,
      track: (props) => track('tour.run', { ...props }),
    };
    const c = new TourController(host, { homeConnected: home, platform: PLATFORM, tabs: TABS });
    current.current = c;
    askAfter.current = 'no';
    c.subscribe(() => {
      if (!c.finished || current.current !== c) return;
      current.current = null;
      setController(null);
    });
    s().showChat();
    setController(c);
    c.start();
  }, []);

  /** The send path's first look at a text: true when the tour took it and nothing is to be sent. */
  const offer = useCallback(
    ({ text, retry, attached, replying }: TourOffer): boolean => {
      const c = current.current;
      if (c && !c.finished) {
        if (!text || retry) return false;
        if (c.handleUtterance(text)) return true;
        c.pauseForQuestion();
        askAfter.current = replying ? 'replying' : 'waiting';
        return false;
      }
      if (replying || retry || attached || !isTourRequest(text)) return false;
      void start();
      return true;
    },
    [start],
  );

  const { replying } = screen;
  useEffect(() => {
    if (askAfter.current === 'no') return;
    if (replying) askAfter.current = 'replying';
    else if (askAfter.current === 'replying') {
      askAfter.current = 'no';
      current.current?.askToContinue();
    }
  }, [replying]);

  // Leaving the screen ends the tour and gives back what it borrowed.
  useEffect(() => () => current.current?.close(), []);

  return {
    start: () => void start(),
    running: controller !== null,
    offer,
    view: controller && <TourView controller={controller} />,
  };
}
