// The update interface, loaded lazily: the banner host for the main screen (default export) and
// the Updates section for Settings > About.

import { useEffect, useRef, useState } from 'react';
import { isShell } from '../core/bridge';
import { invoke } from '../core/native';
import { pageStorage, writeStorage } from '../core/stores';
import { AUTO_KEY, autoUpdatesOn, type UpdateView, type WorkRecord } from './controller';
import { takeResume, type ResumeRecord } from './resume';
import { setRendered, updateController, useUpdateView } from './shared';
import { readyLine, TEXT } from './texts';
import { AboutView, BannerView, InstallFailedLine, RequiredView } from './views';
import './update.css';

export { AboutView, BannerView, RequiredView } from './views';

export interface UpdateBannerProps {
  work: WorkRecord;
  conversationId: string | null;
  /** The composer's text, read when a restart saves it (the banner is not drawn with every key). */
  draft: () => string;
  onResume: (record: ResumeRecord) => void;
}

// The resume record is read once per page, by the first banner host shown inside the shell.
let resumeRead = false;

export default function UpdateBanner({ work, conversationId, draft, onResume }: UpdateBannerProps) {
  setRendered(work, conversationId, draft);
  const view = useUpdateView();
  const ctl = updateController();
  const [dismissed, setDismissed] = useState(false);
  // Set when the shell would not quit from the required screen: it then steps aside for the banner.
  const [leftRequired, setLeftRequired] = useState(false);
  const resume = useRef(onResume);
  useEffect(() => {
    resume.current = onResume;
  }, [onResume]);

  useEffect(() => {
    if (!isShell()) return;
    if (!resumeRead) {
      resumeRead = true;
      const record = takeResume(pageStorage(), Date.now());
      if (record) resume.current(record);
    }
    ctl.start();
    return () => ctl.stop();
  }, [ctl]);

  if (view.phase !== 'ready') return view.installFailed ? <InstallFailedLine /> : null;
  const blocked = ctl.restartBlockedBy(work);
  const restart = () => void ctl.restartNow();
  if (view.required && blocked === null && !leftRequired) {
    const quit = () => void invoke('plugin:app|exit', { code: 0 }).catch(() => setLeftRequired(true));
    return <RequiredView onUpdate={restart} onQuit={quit} />;
  }
  if (dismissed || (view.required && !leftRequired)) return null;
  return <BannerView notes={view.notes} blocked={blocked} onRestart={restart} onLater={() => setDismissed(true)} />;
}

function aboutLine(view: UpdateView): string | null {
  switch (view.phase) {
    case 'checking':
      return TEXT.checking;
    case 'uptodate':
      return TEXT.upToDate;
    case 'off':
      return TEXT.updatesOff;
    case 'ready':
      return readyLine(view.version);
    case 'failed':
      return TEXT.failed;
    case 'idle':
      return view.installFailed ? TEXT.installFailed : null;
  }
}

export function UpdateAbout() {
  const view = useUpdateView();
  const ctl = updateController();
  const shell = isShell();
  const [auto, setAuto] = useState(() => autoUpdatesOn(pageStorage()));
  const onAuto = (on: boolean) => {
    writeStorage(AUTO_KEY, on ? 'on' : 'off', pageStorage());
    setAuto(on);
    if (on && shell) ctl.start();
    else ctl.stop();
  };
  return (
    <AboutView
      line={aboutLine(view)}
      checking={view.phase === 'checking'}
      canCheck={shell}
      auto={auto && view.phase !== 'off'}
      autoOff={view.phase === 'off'}
      onCheck={() => void ctl.checkNow()}
      onAuto={onAuto}
      ready={view.phase === 'ready'}
    />
  );
}

/** Lets the next banner host read the resume record again (tests only). */
export function resetResumeForTests(): void {
  resumeRead = false;
}
