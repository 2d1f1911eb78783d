// The sidebar in Chromium against the stand-in backend: search finds a chat by what was said in it,
// an archived chat comes back with Undo, and a right-click shares or copies a chat without opening it.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let page: Page;
let token: string;

const chatList = () => page.getByTestId('chat-list');
const rowNamed = (title: string) => chatList().getByTestId('chat-row').filter({ hasText: title });

async function archivedIds(): Promise<string[]> {
  const res = await fetch(`${backend.url}/v1/conversations?archived=only`, { headers: { Authorization: `Bearer ${token}` } });
  return ((await res.json()) as { id: string }[]).map((c) => c.id);
}

beforeAll(async () => {
  world = await openWorld();
  ({ backend, site } = world);
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'sam@example.com',
    conversations: [
      { title: 'Trip to Lisbon', messages: [{ role: 'user', content: 'We fly out on Friday morning and stay near the river.' }] },
      { title: 'Budget 2026', messages: [{ role: 'user', content: 'Rent, food and savings.' }] },
      { title: 'Old essay notes', imported_from: 'claude', messages: [{ role: 'user', content: 'Outline the essay on rivers.' }] },
    ],
  })) as { token: string };
  token = seeded.token;
  const context = await signedInContext(world, token, { viewport: { width: 1280, height: 860 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.url });
  page = await context.newPage();
  await page.goto(site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await rowNamed('Budget 2026').waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('the sidebar in Chromium', () => {
  it('finds a chat by a word said in it and opens it', async () => {
    await page.getByRole('searchbox', { name: 'Search chats (Ctrl+K)' }).fill('friday');
    const results = page.getByTestId('search-results');
    const hit = results.getByRole('button', { name: /Trip to Lisbon/ });
    await hit.waitFor();
    expect(await hit.textContent()).toContain('Friday morning');
    await hit.click();
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('Trip to Lisbon');
    await page.locator('.message-row.user').filter({ hasText: 'We fly out on Friday' }).waitFor();
    // Opening a hit clears the search and shows the lists again.
    expect(await page.getByRole('searchbox').inputValue()).toBe('');
    await chatList().waitFor();
  });

  it('says when nothing matches', async () => {
    await page.getByRole('searchbox', { name: 'Search chats (Ctrl+K)' }).fill('zebra');
    await page.getByTestId('search-results').getByText('No chats match “zebra”.').waitFor();
    await page.getByRole('searchbox').press('Escape');
    await chatList().waitFor();
  });

  it('opens a chat hovered and clicked in the middle of its row, not one of its buttons', async () => {
    const row = rowNamed('Trip to Lisbon');
    await row.hover();
    await row.getByRole('button', { name: 'More' }).waitFor();
    const box = await row.boundingBox();
    if (!box) throw new Error('the row is not drawn');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await expect.poll(() => row.locator('.chat-row-main').getAttribute('aria-current')).toBe('true');
    expect(await page.getByRole('menu').count()).toBe(0);
  });

  it('archives a chat and brings it back with Undo', async () => {
    const row = rowNamed('Budget 2026');
    await row.hover();
    await row.getByRole('button', { name: 'Archive', exact: true }).click();
    const toast = page.getByTestId('undo-toast');
    await toast.waitFor();
    expect(await toast.textContent()).toContain('Chat archived.');
    await expect.poll(() => rowNamed('Budget 2026').count()).toBe(0);
    await expect.poll(archivedIds).toHaveLength(1);

    await toast.getByRole('button', { name: 'Undo' }).click();
    await rowNamed('Budget 2026').waitFor();
    await expect.poll(archivedIds).toEqual([]);
    expect(await toast.count()).toBe(0);
  });

  it('tags an imported chat with where it came from', async () => {
    const tag = rowNamed('Old essay notes').getByText('Imported', { exact: true });
    expect(await tag.getAttribute('title')).toBe('Imported from Claude');
  });

  it('copies a chat from its right-click menu without opening it, as Markdown while Alt is held', async () => {
    const open = await page.getByTestId('chat-title').textContent();
    const menu = page.getByRole('menu', { name: 'Chat context menu' });
    await rowNamed('Old essay notes').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'Copy chat' }).click({ modifiers: ['Alt'] });
    await expect.poll(() => page.getByTestId('notice-line').textContent()).toContain('Chat copied as Markdown.');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('**You:**\n\nOutline the essay on rivers.');
    expect(await menu.count()).toBe(0);
    expect(await page.getByTestId('chat-title').textContent()).toBe(open);
  });

  it('opens the share dialog for the right-clicked chat, and Escape closes the menu', async () => {
    const menu = page.getByRole('menu', { name: 'Chat context menu' });
    await rowNamed('Budget 2026').click({ button: 'right' });
    await menu.waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => menu.count()).toBe(0);
    await rowNamed('Budget 2026').click({ button: 'right', position: { x: 5, y: 5 } });
    await menu.getByRole('menuitem', { name: 'Share chat…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Share this chat as a link' });
    await dialog.getByText('Rent, food and savings.').waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
  });
});
