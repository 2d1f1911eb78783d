// A signed-in page on seeded chats, and opening a chat from the sidebar, for end-to-end files
// that drive a chat.

import type { BrowserContext, Page } from 'playwright-core';
import { until } from './harness';
import { type World, signedInContext } from './world';

export const chatRow = (page: Page, title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });

export const openId = (page: Page) => page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('korvi-active-conversation-id'))?.[1]);

/** Opens the chat from the sidebar and gives its id once the page has switched to it. */
export async function openChat(page: Page, title: string): Promise<string> {
  const before = await openId(page);
  await chatRow(page, title).locator('.chat-row-main').click();
  return until(`the chat ${title}`, async () => {
    const id = await openId(page);
    return id !== before && id;
  });
}

/** Seeds the account's chats and opens the main screen signed in as it. */
export async function seededPage(world: World, email: string, conversations: { title: string; messages: { role: string; content: string }[] }[]): Promise<{ context: BrowserContext; page: Page }> {
  const seeded = (await world.backend.control('POST', '/__control/seed', { email, conversations })) as { token: string };
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  const page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  return { context, page };
}
