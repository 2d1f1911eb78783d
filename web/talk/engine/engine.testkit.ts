// A Talk engine on a fake clock with a host that answers like an idle main screen, attached and
// ready; tests override what they watch.
import type { FakeClock } from '../input/fakeClock.testkit';
import { TalkEngine } from './engine';
import type { TalkHost } from './host';

export function attachedEngine(clock: FakeClock, host: Partial<TalkHost>): TalkEngine {
  const full: TalkHost = {
    conversation: () => ({ id: 'c1', isPrivate: false }),
    replying: () => false,
    replyTurnId: () => '',
    send: () => {},
    draft: () => '',
    setDraft: () => {},
    focusComposer: () => {},
    notice: () => {},
    personal: () => ({}),
    userId: () => 'u1',
    appVersion: () => '1.0',
    ...host,
  };
  const engine = new TalkEngine(full, clock);
  engine.attach();
  return engine;
}
