// Plays the shell's relay in tests: answers the ping and passes each call to `post`, whose
// result is the envelope ({ok, value} or {ok, error}) the shell would send.
import { INVOKE_EVENT, PING_EVENT, REPLY_EVENT } from './native';

export type FakePost = (message: { cmd: string; args: Record<string, unknown> }) => unknown;

let uninstall: (() => void) | null = null;

export function installFakeShell(post: FakePost): () => void {
  removeFakeShell();
  const onPing = (e: Event) => e.preventDefault();
  const onInvoke = (e: Event) => {
    const req = JSON.parse((e as CustomEvent<string>).detail) as { id: number; cmd: string; args: Record<string, unknown> };
    // Called at once, as the relay posts at once; the answer comes back later.
    let result: unknown;
    try {
      result = post({ cmd: req.cmd, args: req.args });
    } catch (err) {
      result = Promise.reject(err);
    }
    Promise.resolve(result)
      .then(
        (reply) => reply,
        (err) => ({ ok: false, error: String(err) }),
      )
      .then((reply) =>
        window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id: req.id, reply }) })),
      );
  };
  window.addEventListener(PING_EVENT, onPing);
  window.addEventListener(INVOKE_EVENT, onInvoke);
  uninstall = () => {
    window.removeEventListener(PING_EVENT, onPing);
    window.removeEventListener(INVOKE_EVENT, onInvoke);
    uninstall = null;
  };
  return uninstall;
}

export function removeFakeShell(): void {
  uninstall?.();
}
