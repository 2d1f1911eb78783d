// The browser sign-in ticket as the sign-in screen reads it, and the screen's sentences.

export const WAITING_LINE = 'Finish logging in in the browser window that opened, then come back here.';
export const STOPPED_LINE = "That didn't finish. Try again.";
const SOMETHING_WRONG = 'Something went wrong. Try again.';

export type TicketView =
  | { state: 'open'; token: string }
  | { state: 'pending'; line: string }
  | { state: 'confirm'; question: string }
  | { state: 'ended'; line: string };

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** What a poll or confirm reply means for the screen. An "open" reply without a token has ended. */
export function ticketView(reply: unknown): TicketView {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const problem = text(r.problem);
  switch (r.state) {
    case 'open':
      if (text(r.token)) return { state: 'open', token: text(r.token) };
      return { state: 'ended', line: problem || STOPPED_LINE };
    case 'pending':
      return { state: 'pending', line: problem || WAITING_LINE };
    case 'confirm':
      return {
        state: 'confirm',
        question: `This computer already has chats from ${text(r.local_email)}. Keep them with this account (${text(r.account_email)})?`,
      };
    default:
      return { state: 'ended', line: problem || STOPPED_LINE };
  }
}

/** The failure without its status prefix; an empty or raw-JSON message becomes the general sentence. */
export function signInErrorText(err: unknown, fallback: string | null = SOMETHING_WRONG): string {
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  const rest = message.replace(/^\d{3}:\s*/, '').trim();
  if (fallback !== null && (rest === '' || rest.startsWith('{'))) return fallback;
  return rest;
}

export interface LoginOptions {
  google: boolean;
  signupUrl: string | null;
  forgotUrl: string | null;
  notice: string | null;
}

export function loginOptions(reply: unknown): LoginOptions | null {
  if (!reply || typeof reply !== 'object') return null;
  const r = reply as Record<string, unknown>;
  return {
    google: r.google === true,
    signupUrl: text(r.signup_url) || null,
    forgotUrl: text(r.forgot_url) || null,
    notice: text(r.notice) || null,
  };
}
