// The first screens as the build renders them into the page: the root's own first render of the
// connecting and sign-in screens, so the copy drawn before the main script has loaded is the
// screen the root then takes over (hydrates) as it is.

import { renderToString } from 'react-dom/server';
import { AppRoot } from './AppRoot';
import type { RootOps, RootState } from './root';

const never = () => new Promise<never>(() => {});
const idle: RootOps = { authStatus: never, me: never, token: () => null, clearToken: () => {}, startSession: never };

// The server render puts image preloads ahead of the markup; the live screen has none.
const render = (first: RootState) => renderToString(<AppRoot ops={idle} first={first} />).replace(/^(<link [^>]*>)+/, '');

export function firstScreenMarkup(): { connecting: string; signIn: string } {
  return { connecting: render('connecting'), signIn: render('needs_login') };
}
