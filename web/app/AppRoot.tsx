// The page's root: polls the backend until it answers, then shows sign-in or the main screen.

import { Suspense, lazy, useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../core/apiTable';
import { clearAuthToken, getAuthToken, refreshMediaToken, startMediaTokenRefresh } from '../core/api';
import { ConfirmProvider } from '../core/confirm';
import { collapsedSections } from '../core/stores';
import { profilePhoto } from '../core/storesPhoto';
import { ConnectingScreen } from './ConnectingScreen';
import type { MainSlots } from './mainScreenParts';
import type { UpdateBannerSlot } from '../conversation/notices/updateHost';
import { SignInScreen } from './SignInScreen';
import { type RootOps, type RootState, SLOW_AFTER_MS, checkRoot, connectingDelay } from './root';

async function startSession(): Promise<void> {
  await refreshMediaToken();
  startMediaTokenRefresh();
  void profilePhoto().refresh(api);
  const sections = collapsedSections();
  sections.connect({ save: (list) => api.putUiState(list) });
  api.uiState<{ collapsed?: unknown }>().then(
    (state) => {
      if (Array.isArray(state?.collapsed) && state.collapsed.length) sections.hydrate(state.collapsed);
    },
    () => {},
  );
}

export const rootOps: RootOps = {
  authStatus: () => api.authStatus(),
  me: () => api.me(),
  token: getAuthToken,
  clearToken: clearAuthToken,
  startSession,
};

// The main screen loads on its own once the user is signed in, so the first screens (connecting,
// sign-in) wait for far less script. The features' cards join the chat's card switch as it loads
// (./contributions), before any chat is drawn.
const MainScreen = lazy(() => import('./MainScreen').then((m) => ({ default: m.MainScreen })));

// Set once per page: after 30 s of connecting the screen offers Retry and checks less often.
const pageStart = Date.now();

export function AppRoot({
  ops = rootOps,
  updateBanner,
  slots,
  onFirstScreen,
  first = 'connecting',
}: {
  ops?: RootOps;
  updateBanner?: UpdateBannerSlot;
  slots?: MainSlots;
  /** Start-up work that may wait: runs once, after the first screen past "connecting" is drawn. */
  onFirstScreen?: () => void;
  /** The screen already decided before the root mounted (the page's first script); it still checks on mount. */
  first?: RootState;
}) {
  const [state, setState] = useState<RootState>(first);
  const [timedOut, setTimedOut] = useState(() => Date.now() - pageStart >= SLOW_AFTER_MS);
  const checking = useRef(false);

  const check = useCallback(async () => {
    if (checking.current) return;
    checking.current = true;
    try {
      const next = await checkRoot(ops);
      if (next) setState(next);
    } finally {
      checking.current = false;
    }
  }, [ops]);

  useEffect(() => {
    void check();
  }, [check]);

  useEffect(() => {
    if (state !== 'connecting') return;
    let live = true;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      if (!live) return;
      const since = Date.now() - pageStart;
      if (since >= SLOW_AFTER_MS) setTimedOut(true);
      timer = setTimeout(() => void check().finally(tick), connectingDelay(since));
    };
    tick();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [state, check]);

  const firstScreenDone = useRef(false);
  useEffect(() => {
    if (state === 'connecting' || !onFirstScreen || firstScreenDone.current) return;
    firstScreenDone.current = true;
    // After the frame that shows the screen, so the work never holds that frame up.
    requestAnimationFrame(() => setTimeout(onFirstScreen, 0));
  }, [state, onFirstScreen]);

  const logOut = useCallback(() => {
    clearAuthToken();
    setState('needs_login');
  }, []);

  let screen;
  if (state === 'connecting') screen = <ConnectingScreen timedOut={timedOut} retry={() => void check()} />;
  else if (state === 'authenticated')
    screen = (
      <Suspense fallback={null}>
        <MainScreen onLogout={logOut} updateBanner={updateBanner} slots={slots} />
      </Suspense>
    );
  else screen = <SignInScreen authenticated={() => void check()} />;
  return <ConfirmProvider>{screen}</ConfirmProvider>;
}
