// Thin transport to the desktop shell. The shell's relay lives in a script world of its own in
// the app's top frame; the page talks to it through DOM events carrying JSON text, so frames
// inside the page never get a way to native commands. The relay passes the text on as it is and
// dispatches the shell's reply text, which only the caller whose id it carries parses. Every call
// is answered with an envelope so that a failure can reject with exactly the shell's value (a
// string or null).

import type { ShellCommand } from './commands';

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

export const NATIVE_EVENT = 'korvi-native-event';
export const PING_EVENT = 'korvi-ping';
export const INVOKE_EVENT = 'korvi-invoke';
export const REPLY_EVENT = 'korvi-reply';

let nextId = 1;
const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
let replyListener: ((e: Event) => void) | null = null;

// Replies are JSON text starting with their id ({"id":7,"reply":...}); other scripts of the page
// call the shell too, so a reply is parsed only when its id is one of ours.
const REPLY_ID = /^\{"id":(\d+),/;

function ensureReplyListener() {
  if (replyListener) return;
  replyListener = (e: Event) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (typeof detail !== 'string') return;
    const id = Number(REPLY_ID.exec(detail)?.[1]);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let reply: Envelope | undefined;
    try {
      reply = (JSON.parse(detail) as { reply?: Envelope }).reply;
    } catch {
      reply = undefined;
    }
    if (reply && typeof reply === 'object' && 'ok' in reply) {
      if (reply.ok) call.resolve(reply.value);
      else call.reject(reply.error);
    } else {
      call.reject('malformed reply from the desktop shell');
    }
  };
  window.addEventListener(REPLY_EVENT, replyListener);
}

/** True when the page runs in the app window (the shell's relay answers the ping). */
export function hasShell(): boolean {
  if (typeof window === 'undefined') return false;
  return !window.dispatchEvent(new CustomEvent(PING_EVENT, { cancelable: true }));
}

export function invoke<T = unknown>(cmd: ShellCommand, args: Record<string, unknown> = {}): Promise<T> {
  if (!hasShell()) return Promise.reject('not running in the desktop shell');
  ensureReplyListener();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    window.dispatchEvent(new CustomEvent(INVOKE_EVENT, { detail: JSON.stringify({ id, cmd, args }) }));
  });
}

export interface NativeEventDetail {
  event: string;
  payload: unknown;
}

/** Subscribes to an event the shell emits; returns the function that unsubscribes. */
export async function listen<T>(event: string, cb: (payload: T) => void): Promise<() => void> {
  const onEvent = (e: Event) => {
    const d = (e as CustomEvent<NativeEventDetail>).detail;
    if (d && d.event === event) cb(d.payload as T);
  };
  window.addEventListener(NATIVE_EVENT, onEvent);
  if (hasShell()) {
    try {
      await invoke('plugin:event|listen', { event });
    } catch (err) {
      window.removeEventListener(NATIVE_EVENT, onEvent);
      throw err;
    }
  }
  return () => {
    window.removeEventListener(NATIVE_EVENT, onEvent);
    if (hasShell()) void invoke('plugin:event|unlisten', { event }).catch(() => {});
  };
}
