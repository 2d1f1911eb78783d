// Spoken replies to typed messages in Chromium: a wait line covers the cloud voice's late first
// sound, and "Stop voice" ends the speaking for good while the reply is still streaming in. Korvi's
// voice is counted as it is scheduled on the audio clock (24 kHz blocks only), and every speech
// request the page makes is counted too.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld } from './world';

// Six sentences at the slow pace of the stand-in's "slow" reply: Korvi starts speaking well before
// the last of them has arrived.
const LONG_REPLY = Array.from(
  { length: 6 },
  (_, i) => `Here is sentence number ${i + 1} of a long spoken answer about the weather, so there is plenty to hear.`,
).join(' ');

let backend: Backend;
let world: World;
let page: Page;
const speechRequests: string[] = [];
const speechAnswers: number[] = [];
const finishedReplies: number[] = [];

interface AudioCount {
  scheduled: number;
}

beforeAll(async () => {
  world = await openWorld({}, ['--autoplay-policy=no-user-gesture-required']);
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'voice@example.com',
    display_name: 'Ada',
    conversations: [{ title: 'Spoken replies' }],
  })) as { token: string };
  const context = await world.browser.newContext();
  await context.addInitScript(
    ({ url, token }) => {
      window.localStorage.setItem('brenn-api-url', url);
      window.localStorage.setItem('korvi-auth-token', token);
      const count = { scheduled: 0 };
      (window as unknown as { __korviAudio: typeof count }).__korviAudio = count;
      const proto = AudioBufferSourceNode.prototype;
      const start = proto.start;
      proto.start = function (this: AudioBufferSourceNode, ...args: Parameters<typeof start>) {
        if (this.buffer?.sampleRate === 24_000) count.scheduled += this.buffer.length;
        return start.apply(this, args);
      };
    },
    { url: backend.url, token: seeded.token },
  );
  page = await context.newPage();
  // The stand-in speaks with a voice on this computer; here its session names a cloud reason instead.
  await page.route('**/v1/voice/session', async (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    const res = await route.fetch();
    const body = (await res.json()) as Record<string, unknown>;
    await route.fulfill({ response: res, json: { ...body, why: body.why === 'local' ? 'warm' : body.why } });
  });
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/v1/tts/stream')) speechRequests.push(JSON.parse(req.postData() ?? '{}').text);
  });
  page.on('response', (res) => {
    if (res.url().endsWith('/v1/tts/stream')) speechAnswers.push(res.status());
  });
  page.on('requestfinished', (req) => {
    if (req.url().endsWith('/v1/chat/stream')) finishedReplies.push(Date.now());
  });
});

afterAll(async () => {
  await world?.close();
});

const audio = () => page.evaluate(() => (window as unknown as { __korviAudio: AudioCount }).__korviAudio);
const dockState = () => page.getByTestId('talk-dock').getAttribute('data-state');
const waitLines = async () =>
  ((await backend.control('GET', '/__control/voice-diagnostics')) as { events: Record<string, number> }).events.wait_line ?? 0;

async function send(text: string): Promise<void> {
  const composer = page.getByRole('textbox', { name: 'Message' });
  await composer.fill(text);
  await composer.press('Enter');
}

describe('spoken replies in Chromium', () => {
  it('plays one wait line while the cloud voice is slow to make its first sound', async () => {
    await page.goto(world.site.url);
    await page.getByTestId('talk-replies').click();
    // Switching voice replies on fetches "One sec, checking." ahead; the slow start is for the reply.
    await until('the fixed line to be fetched', () => speechAnswers.length > 0);
    await backend.control('POST', '/__control/speech-faults', { mode: 'stall' });
    await backend.control('POST', '/__control/chat-scenarios', { name: 'default', text: 'Sure. The weather stays dry all week.' });

    await send('How is the weather?');
    await until('the wait line', async () => (await waitLines()) > 0, 20_000);
    // The stalled piece is asked again and Korvi speaks the reply after the line.
    await until('the reply to be spoken', async () => (await audio()).scheduled > 24_000, 30_000);
    await until('Korvi to finish speaking', async () => (await dockState()) !== 'speaking', 30_000);
    expect(await waitLines()).toBe(1);
  });

  it('"Stop voice" ends the speaking, and nothing more of the still-streaming reply is queued', async () => {
    await backend.control('POST', '/__control/chat-scenarios', { name: 'slow', text: LONG_REPLY });
    const repliesBefore = finishedReplies.length;
    await send('Tell me about the weather at length.');
    await until('Korvi to speak', async () => (await dockState()) === 'speaking', 30_000);
    await until('some of his voice', async () => (await audio()).scheduled > 0, 30_000);
    expect(finishedReplies.length).toBe(repliesBefore);

    await page.getByRole('button', { name: 'Stop voice' }).click();
    const asked = speechRequests.length;
    await until('the speaking to end', async () => (await dockState()) !== 'speaking');
    const scheduled = (await audio()).scheduled;

    // The rest of the reply streams in as text only.
    await until('the reply to finish streaming', () => finishedReplies.length > repliesBefore, 40_000);
    await page.locator('.message-row').filter({ hasText: 'Here is sentence number 6' }).waitFor();
    expect(speechRequests.length).toBe(asked);
    expect((await audio()).scheduled).toBe(scheduled);
    expect(await dockState()).not.toBe('speaking');
    expect(await page.getByRole('button', { name: 'Stop voice' }).count()).toBe(0);
  });
});
