// Thin transport to the desktop shell. The shell answers every call with an envelope so that a
// failure can reject with exactly the shell's value (a string or null), not a wrapped Error.

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

interface ShellHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ShellHandler | undefined> };
  }
}

export const NATIVE_EVENT = 'korvi-native-event';

function handler(): ShellHandler | undefined {
  return typeof window === 'undefined' ? undefined : window.webkit?.messageHandlers?.korvi;
}

export function hasShell(): boolean {
  return handler() !== undefined;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const h = handler();
  if (!h) throw 'not running in the desktop shell';
  const reply = (await h.postMessage({ cmd, args })) as Envelope;
  if (reply && typeof reply === 'object' && 'ok' in reply) {
    if (reply.ok) return reply.value as T;
    throw reply.error;
  }
  throw 'malformed reply from the desktop shell';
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
