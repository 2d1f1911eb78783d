// A coding session in Chromium against the stand-in's scripted run: Start on the proposal opens the
// coding view, its terminal streams, the preview shows in the frame, and the finished site publishes
// under a name that was checked first.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'ada@example.com';
let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;

const chatRow = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });
const openId = () => page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('korvi-active-conversation-id'))?.[1]);

async function openChat(title: string): Promise<string> {
  const before = await openId();
  await chatRow(title).locator('.chat-row-main').click();
  return until(`the chat ${title}`, async () => {
    const id = await openId();
    return id !== before && id;
  });
}

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '100' });
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [
      { title: 'Bakery site', messages: [{ role: 'user', content: 'Make a website for my bakery.' }] },
      { title: 'Other chat', messages: [{ role: 'user', content: 'Hello.' }] },
    ],
  })) as { token: string };
  context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('a coding session in Chromium', () => {
  it('streams its terminal, shows the preview and publishes the site', async () => {
    const chat = await openChat('Bakery site');
    await openChat('Other chat');
    await backend.control('POST', '/__control/coding', { email: EMAIL, conversation_id: chat, tick_ms: 150 });
    await chatRow('Bakery site').locator('.chat-row-main').click();
    const proposal = page.getByTestId('coding-proposal');
    await proposal.getByRole('button', { name: 'Start' }).click();

    const view = page.getByTestId('coding-view');
    await view.waitFor({ timeout: 15_000 });
    await view.getByRole('tab', { name: 'Terminal' }).click();
    await view.getByTestId('coding-terminal').getByText('$ npm create vite@latest bakery').waitFor({ timeout: 15_000 });
    await view.getByTestId('coding-terminal').getByText('Scaffolding project in /home/user/bakery...').waitFor();

    await view.getByTestId('coding-session-card').getByText('Finished. Your files are saved.').waitFor({ timeout: 20_000 });
    await view.getByRole('tab', { name: 'Preview' }).click();
    const frame = view.locator('iframe[title="Live preview"]');
    expect(await frame.getAttribute('src')).toMatch(/\/v1\/coding\/preview\/[^?]+\?korvi_v=\d+$/);
    await page.frameLocator('iframe[title="Live preview"]').getByText('Fresh bread daily').waitFor({ timeout: 10_000 });

    await view.getByRole('tab', { name: /^Code/ }).click();
    await view.getByTestId('coding-diff').getByText('+ <!doctype html>', { exact: false }).first().waitFor();

    await view.getByRole('button', { name: 'Publish site' }).click();
    await view.getByRole('button', { name: 'Publish', exact: true }).click();
    const name = view.getByRole('textbox').first();
    expect(await name.inputValue()).toBe('bakery-website');
    await view.getByText('bakery-website.korvi.site is free.').waitFor({ timeout: 5_000 });
    await view.getByRole('button', { name: 'Publish to bakery-website.korvi.site' }).click();
    await view.getByTestId('publish-live').getByText('bakery-website.korvi.site').waitFor();

    // The proposal card follows the run to its end.
    await proposal.getByText('Finished.').waitFor({ timeout: 10_000 });
  });
});
