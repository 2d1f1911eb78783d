// A voice turn in the real korvi-desktop window: a private chat listens only with the window's own
// recognition object (the on-device recogniser in the shell), so a sentence spoken by espeak-ng
// into the test's sound server must come back as the user's sent message without any listening
// socket, and Korvi answers it.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type DesktopApp, signIn, startDesktopApp } from './desktopApp';
import { until } from './harness';
import { type SoundServer, startSoundServer } from './soundServer';

const SENTENCE = 'what is the weather today';

let sound: SoundServer | undefined;
let soundFailure = '';
let app: DesktopApp | undefined;

interface Heard {
  sent: { message?: string; voice_input?: boolean }[];
  sockets: string[];
  events: string[];
}

beforeAll(async () => {
  const started = await startSoundServer();
  if ('failed' in started) {
    soundFailure = started.failed;
    return;
  }
  sound = started.server;
  // The page asks the recogniser for the desktop's language, which must be English (not the bare C locale).
  app = await startDesktopApp({ ...sound.env, LANG: 'en_US.UTF-8' });
}, 120_000);

afterAll(async () => {
  await app?.close();
  await sound?.stop();
}, 60_000);

describe('a voice turn in the real window', () => {
  it('hears a spoken sentence in a private chat through the on-device recogniser, sends it and gets a reply', { timeout: 180_000 }, async (ctx) => {
    if (!sound || !app) {
      console.warn(`pulseaudio could not start here, so the real window cannot hear anything:\n${soundFailure}`);
      return ctx.skip('pulseaudio could not start here');
    }
    const { session } = app;
    await signIn(app);
    // The screen may still be settling after sign-in and close the menu again, so it is opened until it stays.
    await until('the Korvi menu', async () => {
      if (await session.find('.assistant-menu-btn[aria-expanded="false"]')) await session.click('.assistant-menu-btn');
      return session.run<boolean>(`const item = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.includes('New private chat'));
        item?.click();
        return !!item;`);
    }).catch(app.explain);
    await until('the private chat', () => session.find('[data-testid="private-note"]'), 15_000).catch(app.explain);

    // What the page sends, the sockets it opens and what its recognition reports are kept in the page.
    await session.run(`
      const heard = (window.__heard = { sent: [], sockets: [], events: [] });
      const fetchBefore = window.fetch;
      window.fetch = function (input, init) {
        const url = String((input && input.url) || input);
        if (url.endsWith('/v1/chat/stream') && init && typeof init.body === 'string') heard.sent.push(JSON.parse(init.body));
        return fetchBefore.apply(this, arguments);
      };
      window.WebSocket = new Proxy(window.WebSocket, {
        construct(target, args) {
          heard.sockets.push(String(args[0]));
          return Reflect.construct(target, args);
        },
      });
      const Recognition = window.SpeechRecognition;
      class Watched extends Recognition {
        constructor() {
          super();
          for (const type of ['start', 'audiostart', 'result', 'error', 'end'])
            this.addEventListener(type, (e) => heard.events.push(type +
              (e.error ? ' ' + e.error : '') + (e.results ? ' ' + [...e.results].map((r) => r[0].transcript).join('') : '')));
        }
      }
      window.SpeechRecognition = Watched;
      window.webkitSpeechRecognition = Watched;`);
    const heard = () => session.run<Heard>('return window.__heard');
    // A failed wait also says what the recognition reported and what the dock said.
    const talkExplain = async (err: unknown) => {
      const dock = await session
        .run<string>(`const d = document.querySelector('[data-testid="talk-dock"]'); return d ? d.dataset.state + ': ' + d.textContent : 'no dock'`)
        .catch(String);
      return app!.explain(`${String(err)}\nlanguage: ${await session.run<string>('return navigator.language')}\nrecognition: ${(await heard()).events.join(' | ')}\ndock: ${dock}`);
    };

    await session.click('[data-testid="talk-mic"]');
    // The notice before talking comes first.
    await session.click('[data-testid="talk-notice-dialog"] button.primary-button');
    // The recognition has the microphone open before anything is said.
    await until('the recognition to capture', async () => (await heard()).events.includes('audiostart'), 20_000).catch(talkExplain);
    await sound.play(await sound.speak(SENTENCE));

    const sent = await until('the spoken turn to be sent', async () => (await heard()).sent[0], 60_000).catch(talkExplain);
    // espeak's voice is not easy for the recogniser: "weather" may come back as "whether".
    expect(sent.message).toMatch(/\b(what|weather|whether)\b/i);
    expect(sent.voice_input).toBe(true);
    await until('the turn on screen', () =>
      session.run<boolean>(`return [...document.querySelectorAll('.message-row.user')].some((r) => r.textContent.includes(arguments[0]))`, sent.message),
    ).catch(app.explain);
    await until('Korvi\u2019s reply', () =>
      session.run<boolean>(`return [...document.querySelectorAll('.message-row.assistant')].some((r) => r.textContent.includes("This is Korvi's built-in reply"))`),
      30_000,
    ).catch(app.explain);
    // A private chat's voice never leaves the machine: no listening socket was opened.
    expect((await heard()).sockets.filter((url) => url.includes('/v1/stt'))).toEqual([]);
  });
});
