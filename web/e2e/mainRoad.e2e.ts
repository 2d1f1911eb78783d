// The main road in Chromium: sign in through the backend's own page, chat with a streamed reply and
// its card, find the chat again after a reload, and see each failure end in a short sentence.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, answerFirstLaunch, openWorld } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let browser: Browser;
let context: BrowserContext;
let page: Page;

const UPLOAD_LIMIT = 200_000;
const EMAIL = 'ada@example.com';
const PASSWORD = 'correct horse battery';

async function newPage(): Promise<{ context: BrowserContext; page: Page }> {
  const ctx = await browser.newContext();
  // Point the page at this run's backend before any of its scripts run.
  await ctx.addInitScript((url) => window.localStorage.setItem('brenn-api-url', url), backend.url);
  return { context: ctx, page: await ctx.newPage() };
}

const composer = () => page.getByRole('textbox', { name: 'Message' });
const rows = () => page.locator('.message-row');

async function sendText(text: string): Promise<void> {
  await composer().fill(text);
  await composer().press('Enter');
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_UPLOAD_LIMIT: String(UPLOAD_LIMIT) });
  ({ backend, site, browser } = world);
  ({ context, page } = await newPage());
});

afterAll(async () => {
  await world?.close();
});

describe('the main road in Chromium', () => {
  it('signs in through the backend page the app opens in the browser', async () => {
    await page.goto(site.url);
    await page.getByTestId('korvi-sign-in').waitFor();
    const opened = context.waitForEvent('page');
    await page.getByTestId('korvi-log-in').click();
    const login = await opened;
    await expect.poll(() => page.getByTestId('sign-in-waiting').textContent()).toContain('Finish logging in');
    await login.getByLabel('E-mail').fill(EMAIL);
    await login.getByLabel('Password').fill(PASSWORD);
    await login.getByLabel('Your name (new accounts)').fill('Ada');
    await login.getByRole('button', { name: 'Create account' }).click();
    await page.getByTestId('main-screen').waitFor({ timeout: 15_000 });
    expect(await page.evaluate(() => localStorage.getItem('korvi-auth-token'))).toBeTruthy();
    await login.close();
    await answerFirstLaunch(page);
  });

  it('sends a message and the reply streams in, then gets its card', async () => {
    await composer().waitFor();
    await sendText('What can you do?');
    await page.locator('.message-row.user').filter({ hasText: 'What can you do?' }).waitFor();
    // Part of the reply is on screen while the rest still streams.
    const streaming = page.locator('.message-row[data-message-id^="streaming-"]');
    await until('a partly streamed reply', async () => ((await streaming.count()) > 0 ? (await streaming.textContent())?.includes("Korvi's built-in reply") : false));
    await until('the finished reply', async () => (await page.locator('.message-row[data-message-id^="streaming-"]').count()) === 0);
    const reply = rows().filter({ hasText: 'Set up an AI service in Settings' });
    await reply.waitFor();
    await expect.poll(() => reply.locator('table').count()).toBe(1);
    await page.getByTestId('failover-note').first().waitFor();
    await expect.poll(() => composer().inputValue()).toBe('');
  });

  it('finds the chat again after a reload', async () => {
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    // The screen opens on an empty chat; the finished one is in the list, under its new title.
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('New chat');
    expect(await rows().count()).toBe(0);
    await page.getByTestId('chat-list').getByRole('button', { name: 'What can you do?' }).click();
    await page.locator('.message-row.user').filter({ hasText: 'What can you do?' }).waitFor();
    await rows().filter({ hasText: 'Set up an AI service in Settings' }).waitFor();
    await page.getByTestId('failover-note').first().waitFor();
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('What can you do?');
  });

  it('opens on the same empty chat after each restart instead of adding another', async () => {
    const empty = () => page.getByTestId('chat-list').getByRole('button', { name: 'New chat' });
    for (let i = 0; i < 2; i++) {
      await page.reload();
      await page.getByTestId('main-screen').waitFor();
      await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('New chat');
      await page.getByTestId('chat-list').getByRole('button', { name: 'What can you do?' }).waitFor();
      expect(await empty().count()).toBeLessThanOrEqual(1);
    }
  });

  it('attaches files one after another, refuses one too big, and sends the rest once they are read', async () => {
    await page.getByTestId('new-chat').click();
    await expect.poll(() => rows().count()).toBe(0);
    await page.getByTestId('file-chooser').setInputFiles([
      { name: 'huge.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(UPLOAD_LIMIT * 2) },
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('Buy milk.\n') },
    ]);
    await expect.poll(() => page.getByTestId('error-banner').textContent()).toContain('That file is too big. The limit is 1 MB.');
    // The line sits between the header and the messages, where it is seen without scrolling.
    const following = (a: string, b: string) =>
      page.evaluate(
        ([x, y]) => Boolean(document.querySelector(x)!.compareDocumentPosition(document.querySelector(y)!) & Node.DOCUMENT_POSITION_FOLLOWING),
        [a, b],
      );
    expect(await following('[data-testid="chat-title"]', '[data-testid="error-banner"]')).toBe(true);
    expect(await following('[data-testid="error-banner"]', '[data-testid="message-list"]')).toBe(true);
    const chip = page.getByTestId('attachment-chip');
    await expect.poll(() => chip.textContent()).toContain('notes.txt');
    // The backend reads the file for a moment; the chip says so until it is ready.
    await until('the attachment to be read', async () => !(await chip.getAttribute('class'))?.includes('file-busy'));
    await composer().press('Enter');
    const sent = page.locator('.message-row.user').filter({ hasText: 'Please inspect and summarize the attached file(s).' });
    await sent.waitFor();
    expect(await sent.textContent()).toContain('notes.txt');
    await rows().filter({ hasText: 'Set up an AI service in Settings' }).waitFor();
    await expect.poll(() => page.getByTestId('attachment-chip').count()).toBe(0);
  });

  it.each([
    ['error_before_text', "The model didn't answer.", null],
    ['consent_needed', 'Korvi needs your OK before it sends chats to AI services.', null],
    ['error_after_text', null, 'Here is the start of an answer that will not finish'],
    ['close_without_done', null, 'This answer stops before it is finished'],
    ['done_then_error', null, "This is Korvi's built-in reply."],
  ])('%s ends with a short sentence, keeps the typed text, and "Try again" answers', async (scenario, sentence, partial) => {
    await page.getByTestId('new-chat').click();
    await expect.poll(() => rows().count()).toBe(0);
    await backend.control('POST', '/__control/chat-scenarios', { name: scenario });
    const typed = `Trying ${scenario}`;
    await sendText(typed);
    if (sentence) {
      const failed = page.locator('.message-row.failed').last();
      await failed.waitFor();
      expect(await failed.textContent()).toContain("That reply didn't go through.");
      expect(await failed.textContent()).toContain(sentence);
      expect(await failed.textContent()).not.toMatch(/\b\d{3}:/);
      // The text is back in the composer, ready to send again.
      await expect.poll(() => composer().inputValue()).toBe(typed);
    } else {
      const unfinished = page.locator('.message-row[data-message-id^="unfinished-"]').last();
      await unfinished.waitFor();
      expect(await unfinished.textContent()).toContain(partial);
      await page.locator('.message-row.user').filter({ hasText: typed }).waitFor();
    }
    if (scenario === 'consent_needed') return; // not retryable: no "Try again"
    // "Try again" sends the same text once more and the answer takes the failed reply's place.
    await page.locator('.message-row.assistant').last().getByRole('button', { name: 'Try again' }).click();
    await rows().filter({ hasText: 'Set up an AI service in Settings' }).waitFor();
    await expect.poll(() => page.locator('.message-row.failed, .message-row[data-message-id^="unfinished-"]').count()).toBe(0);
    await expect.poll(() => composer().inputValue()).toBe('');
  });
});

describe('a stored token the backend no longer knows', () => {
  it('is dropped and the sign-in screen shows', async () => {
    const fresh = await newPage();
    await fresh.context.addInitScript(() => window.localStorage.setItem('korvi-auth-token', 'no-longer-valid'));
    await fresh.page.goto(site.url);
    await fresh.page.getByTestId('korvi-sign-in').waitFor();
    expect(await fresh.page.evaluate(() => localStorage.getItem('korvi-auth-token'))).toBeNull();
    await fresh.context.close();
  });
});
