// Talking to a job Korvi works on in the cloud, in Chromium: while it works, a spoken turn goes to
// the job first. A question is answered by the job on screen instead of a new reply, and "stop"
// ends the job. The chat is private, so Talk listens with the window's recognition, which the test
// replaces with one that hears whatever the test gives it.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext, userCall } from './world';

let backend: Backend;
let world: World;
let page: Page;
let call: ReturnType<typeof userCall>;
const created: string[] = [];
const chatMessages: string[] = [];

beforeAll(async () => {
  world = await openWorld({}, ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required']);
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'jobs@example.com',
    display_name: 'Ada',
    conversations: [{ title: 'Garden notes' }],
  })) as { token: string };
  call = userCall(world, seeded.token);
  const context = await signedInContext(world, seeded.token);
  await context.addInitScript(() => {
    // The window's recognition: a turn hears the next text the test queues in `__say`. The
    // continuous one that watches for talking over Korvi hears nothing.
    const say: string[] = [];
    (window as unknown as { __say: string[] }).__say = say;
    class QueuedRecognition {
      continuous = false;
      interimResults = false;
      lang = 'en-US';
      onresult: ((e: unknown) => void) | null = null;
      onerror = null;
      onend: (() => void) | null = null;
      private timer: ReturnType<typeof setInterval> | null = null;
      start() {
        if (this.continuous) return;
        this.timer = setInterval(() => {
          const text = say.shift();
          if (text) this.onresult?.({ resultIndex: 0, results: { length: 1, 0: { isFinal: true, length: 1, 0: { transcript: text } } } });
        }, 100);
      }
      stop() {
        this.end();
      }
      abort() {
        this.end();
      }
      private end() {
        if (this.timer !== null) clearInterval(this.timer);
        this.timer = null;
        setTimeout(() => this.onend?.(), 0);
      }
    }
    (window as unknown as { webkitSpeechRecognition: unknown }).webkitSpeechRecognition = QueuedRecognition;
    (window as unknown as { SpeechRecognition: unknown }).SpeechRecognition = QueuedRecognition;
  });
  page = await context.newPage();
  page.on('response', async (res) => {
    if (res.request().method() === 'POST' && res.url().endsWith('/v1/conversations')) created.push(String(((await res.json()) as { id: unknown }).id));
  });
  page.on('request', (req) => {
    if (req.method() === 'POST' && req.url().endsWith('/v1/chat/stream')) chatMessages.push(String(JSON.parse(req.postData() ?? '{}').message));
  });
});

afterAll(async () => {
  await world?.close();
});

const sayNext = async (text: string) => {
  await until('Talk to listen', async () => (await page.getByTestId('talk-dock').getAttribute('data-state')) === 'listening', 20_000);
  await page.evaluate((t) => (window as unknown as { __say: string[] }).__say.push(t), text);
};

describe('a spoken turn while a cloud job works in the chat', () => {
  it('is answered by the job, and "stop" ends the job', async () => {
    await page.goto(world.site.url);
    await page.getByTestId('talk-mic').waitFor();
    // The screen may still be settling after loading and shut the menu again, so it is opened until it stays.
    await until('the Korvi menu', async () => {
      if ((await page.locator('.assistant-menu-btn[aria-expanded="false"]').count()) > 0) await page.locator('.assistant-menu-btn').click({ timeout: 1_000 });
      const item = page.getByRole('menuitem', { name: /New private chat/ });
      if ((await item.count()) === 0) return false;
      await item.click();
      return true;
    });
    await page.getByTestId('private-note').waitFor();
    const chat = await until('the private chat', () => created[0]);

    const stop = { method: 'POST', path: '/v1/films/film-1/stop' };
    await backend.control('PUT', '/__control/cloud-working', { conversation_id: chat, working: { kind: 'film', id: 'film-1', title: 'your film', stop } });
    await page.getByRole('button', { name: 'Stop your film' }).waitFor({ timeout: 20_000 });

    await page.getByTestId('talk-mic').click();
    await page.getByRole('button', { name: 'I understand' }).click();

    await sayNext('how far along is it?');
    await page.getByTestId('talk-answer').filter({ hasText: 'Still working on your film.' }).waitFor({ timeout: 20_000 });

    await sayNext('please stop the film');
    await page.getByTestId('talk-answer').filter({ hasText: 'Stopping your film now.' }).waitFor({ timeout: 20_000 });
    await until('the job to end', async () => {
      const reply = (await call('GET', `/v1/cloud-activity/conversations/${chat}/working`)) as { data: { working: unknown } };
      return reply.data.working === null;
    });
    await page.getByRole('button', { name: 'Stop your film' }).waitFor({ state: 'detached', timeout: 20_000 });

    // Neither turn became a message of the chat.
    expect(chatMessages).toEqual([]);
  });
});
