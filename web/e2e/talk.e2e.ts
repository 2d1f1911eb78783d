// A voice conversation in Chromium: a fake microphone plays a sentence spoken by espeak-ng, the
// turn goes out as the user's message, Korvi's reply is spoken (the samples scheduled on the audio
// clock are counted), and speaking over the reply stops it. The backend's listening gives scripted
// transcripts, so what the recogniser would make of the audio does not matter here.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld } from './world';

const FIRST_TURN = 'what is the weather like today';
const OVER_THE_REPLY = 'hold on tell me about the moon instead';
// Long enough that Korvi is still speaking when the microphone's sentence comes round again.
const REPLY = Array.from(
  { length: 12 },
  (_, i) => `Here is sentence number ${i + 1} of a long spoken answer about the weather, so there is plenty to hear.`,
).join(' ');
const SILENCE_S = 9;

let backend: Backend;
let world: World;
let site: World['site'];
let browser: Browser;
let page: Page;
let workDir: string;
const chatBodies: Record<string, unknown>[] = [];

/** espeak-ng's sentence followed by silence, as the looping fake microphone plays it. */
function spokenWav(dir: string, text: string, silenceS: number): string {
  const raw = join(dir, 'raw.wav');
  execFileSync('espeak-ng', ['-s', '150', '-w', raw, text]);
  const wav = readFileSync(raw);
  const rate = wav.readUInt32LE(24);
  let at = 12;
  while (at + 8 <= wav.length && wav.toString('ascii', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  const speech = wav.subarray(at + 8, Math.min(wav.length, at + 8 + wav.readUInt32LE(at + 4)));
  const data = Buffer.concat([speech, Buffer.alloc(rate * 2 * silenceS)]);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(data.length, 40);
  const out = join(dir, 'microphone.wav');
  writeFileSync(out, Buffer.concat([header, data]));
  return out;
}

interface AudioCount {
  scheduled: number;
  stops: number;
}

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), 'korvi-talk-e2e-'));
  const wav = spokenWav(workDir, FIRST_TURN, SILENCE_S);
  world = await openWorld({}, [
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${wav}`,
    '--autoplay-policy=no-user-gesture-required',
  ]);
  ({ backend, site, browser } = world);
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'talk@example.com',
    display_name: 'Ada',
    conversations: [{ title: 'Voice chat' }],
  })) as { token: string };
  const context = await browser.newContext();
  await context.addInitScript(
    ({ url, token }) => {
      window.localStorage.setItem('brenn-api-url', url);
      window.localStorage.setItem('korvi-auth-token', token);
      // Count Korvi's voice as it is scheduled on the audio clock (24 kHz blocks only).
      const count = { scheduled: 0, stops: 0 };
      (window as unknown as { __korviAudio: typeof count }).__korviAudio = count;
      const proto = AudioBufferSourceNode.prototype;
      const start = proto.start;
      const stop = proto.stop;
      proto.start = function (this: AudioBufferSourceNode, ...args: Parameters<typeof start>) {
        if (this.buffer?.sampleRate === 24_000) count.scheduled += this.buffer.length;
        return start.apply(this, args);
      };
      proto.stop = function (this: AudioBufferSourceNode, ...args: Parameters<typeof stop>) {
        if (this.buffer?.sampleRate === 24_000) count.stops += 1;
        return stop.apply(this, args);
      };
      // The app window's recognition object, quiet here: Korvi's own listening does the hearing.
      class QuietRecognition {
        continuous = false;
        interimResults = false;
        lang = 'en-US';
        onresult = null;
        onerror = null;
        onend: (() => void) | null = null;
        start() {}
        stop() {
          setTimeout(() => this.onend?.(), 0);
        }
        abort() {
          setTimeout(() => this.onend?.(), 0);
        }
      }
      (window as unknown as { webkitSpeechRecognition: unknown }).webkitSpeechRecognition = QuietRecognition;
      (window as unknown as { SpeechRecognition: unknown }).SpeechRecognition = QuietRecognition;
    },
    { url: backend.url, token: seeded.token },
  );
  page = await context.newPage();
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/v1/chat/stream')) chatBodies.push(JSON.parse(req.postData() ?? '{}'));
  });
});

afterAll(async () => {
  await world?.close();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

const audio = () => page.evaluate(() => (window as unknown as { __korviAudio: AudioCount }).__korviAudio);
const dockState = () => page.getByTestId('talk-dock').getAttribute('data-state');

describe('a voice turn in Chromium', () => {
  it('sends the spoken turn, speaks the reply, and stops speaking when talked over', async () => {
    await page.goto(site.url);
    await page.getByTestId('talk-mic').waitFor();
    await backend.control('POST', '/__control/transcripts', { text: FIRST_TURN });
    await backend.control('POST', '/__control/chat-scenarios', { name: 'default', text: REPLY });

    await page.getByTestId('talk-mic').click();
    // The notice before talking comes first.
    await page.getByRole('button', { name: 'I understand' }).click();

    // The turn is heard and sent as the user's message.
    await page.locator('.message-row.user').filter({ hasText: FIRST_TURN }).waitFor({ timeout: 30_000 });
    const sent = await until('the chat request', () => chatBodies.find((b) => b.message === FIRST_TURN), 10_000);
    expect(sent).toMatchObject({ voice_input: true, spoken: true, voice_turn: { trusted: expect.any(Boolean), started_at: expect.any(Number) } });
    expect(String(sent.turn_id)).toMatch(/^[0-9a-z]{18}$/);

    // Korvi speaks: blocks of his voice are scheduled on the audio clock.
    await until('Korvi to speak', async () => (await dockState()) === 'speaking', 30_000);
    await until('a second of voice', async () => (await audio()).scheduled >= 24_000, 30_000);
    const before = await audio();

    // The microphone's sentence comes round again while he speaks: it is heard over him and stops him.
    await backend.control('POST', '/__control/transcripts', { text: OVER_THE_REPLY });
    await until('the reply to be talked over', async () => (await audio()).stops > before.stops, 40_000);
    await until('Korvi to stop speaking', async () => (await dockState()) !== 'speaking', 10_000);
    const events = (await backend.control('GET', '/__control/voice-diagnostics')) as { events: Record<string, number> };
    expect(events.events.interrupt ?? 0).toBeGreaterThanOrEqual(1);
    // What was said over him becomes the next turn.
    await page.locator('.message-row.user').filter({ hasText: OVER_THE_REPLY }).waitFor({ timeout: 30_000 });
  });
});
