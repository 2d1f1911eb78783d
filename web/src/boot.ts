// The page's first script, kept small so that the first screen is drawn before the main script
// (mostly the renderer) has loaded: the saved theme and the fills decision, then the connecting
// screen, or the sign-in screen when no session token is held and the backend answers, drawn from
// the copies the build rendered into the page. The main script then mounts on the same screen.

import '../core/theme';
import '../app/auth.css';
import { getAuthToken } from '../core/api';
import { sessionOps } from '../core/api/session';
import { storedTheme } from '../core/pageStorage';
import { FAST_MS, type RootState, signedOutScreen } from '../app/root';
import { drawFirstScreen, holdPresses } from '../app/firstScreen';
import { decideFlatFills } from '../conversation/screen/flatFills';

document.documentElement.dataset.theme = storedTheme();
// Probing the renderer makes a WebGL context, which takes a noticeable share of the start-up; the
// fills it may flatten only show over later screens, so the probe waits for the first screen.
decideFlatFills(() => '');

const pause = (ms: number) => new Promise<null>((done) => setTimeout(() => done(null), ms));

async function firstState(): Promise<RootState> {
  // With a token the main screen may follow, which only the root can tell.
  if (getAuthToken()) return 'connecting';
  // One check's pause at most: a backend still starting leaves the connecting screen to the root.
  return (await Promise.race([signedOutScreen(sessionOps.authStatus), pause(FAST_MS)])) ?? 'connecting';
}

async function start(): Promise<void> {
  const root = document.getElementById('root')!;
  const first = await firstState();
  drawFirstScreen(root, first);
  const presses = holdPresses(root);
  // The drawn screen's frame goes out first: running the main script holds the page for a while.
  // (A window that draws no frames, hidden at start, waits a moment at most.)
  await Promise.race([new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))), pause(100)]);
  const { mount } = await import('./main');
  mount(root, first);
  presses.replay();
}

// Not awaited at the top: the main script imports from this one, which must have finished first.
void start();
