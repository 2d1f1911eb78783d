// The menus around the chat in Chromium against the stand-in backend: a project's menu opens its page,
// a right-click renames a chat, the bell opens the chat a finished task belongs to, and the account
// menu opens Settings on its Account tab.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let page: Page;
let token: string;
let tripId: string;

const rowNamed = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });

async function notifications(): Promise<{ id: string; read: boolean; conversation_id: string | null }[]> {
  const res = await fetch(`${backend.url}/v1/notifications`, { headers: { Authorization: `Bearer ${token}` } });
  return (await res.json()) as { id: string; read: boolean; conversation_id: string | null }[];
}

beforeAll(async () => {
  world = await openWorld();
  ({ backend } = world);
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'robin@example.com',
    display_name: 'Robin Park',
    conversations: [
      { title: 'Trip plan', messages: [{ role: 'user', content: 'Find a quiet hotel near the old town.' }] },
      { title: 'Garden notes', messages: [{ role: 'user', content: 'Tomatoes go in after the last frost.' }] },
    ],
  })) as { token: string; conversation_ids: string[] };
  token = seeded.token;
  tripId = seeded.conversation_ids[0];
  await backend.control('POST', '/__control/notifications', {
    email: 'robin@example.com',
    notifications: [
      { kind: 'task_done', title: 'Finished: Hotel shortlist', conversation_id: tripId },
      { kind: 'announcement', title: 'Korvi can read your calendar now', read: true },
    ],
  });
  const made = await fetch(`${backend.url}/v1/projects`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'Allotment' }),
  });
  if (!made.ok) throw new Error(`project not made: ${made.status}`);
  const context = await signedInContext(world, token, { viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await rowNamed('Garden notes').waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('menus in Chromium', () => {
  it("opens a project's page from the project's menu, and the page opens the project's skills", async () => {
    await page.getByRole('button', { name: 'More for Allotment' }).click();
    await page.getByRole('menuitem', { name: 'Open project page' }).click();
    const projectPage = page.getByRole('dialog', { name: 'Allotment' });
    await projectPage.getByText('No chats in Allotment yet.').waitFor();
    await projectPage.getByRole('button', { name: 'Skills in this project' }).click();
    await page.getByRole('dialog', { name: 'Skills in this project' }).waitFor();
    expect(await projectPage.count()).toBe(0);
    expect(await page.getByTestId('screen-placeholder').count()).toBe(0);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Skills in this project' }).waitFor({ state: 'detached' });
  });

  it('renames a chat from its right-click menu', async () => {
    await rowNamed('Garden notes').click({ button: 'right' });
    await page.getByRole('menu', { name: 'Chat context menu' }).getByRole('menuitem', { name: 'Rename' }).click();
    const box = page.getByRole('textbox', { name: 'Chat title' });
    await box.fill('Vegetable garden');
    await box.press('Enter');
    await rowNamed('Vegetable garden').waitFor();
    const res = await fetch(`${backend.url}/v1/conversations`, { headers: { Authorization: `Bearer ${token}` } });
    expect(((await res.json()) as { title: string }[]).map((c) => c.title)).toContain('Vegetable garden');
  });

  it("opens a finished task's chat from the bell, whose opening marked the entry it showed read", async () => {
    await page.getByTestId('bell').first().click();
    const panel = page.getByTestId('bell-panel');
    const entry = panel.getByRole('menuitem', { name: /Finished: Hotel shortlist/ });
    await entry.waitFor();
    await expect.poll(async () => (await notifications()).every((n) => n.read)).toBe(true);
    await entry.click();
    await expect.poll(() => page.getByTestId('chat-title').textContent()).toBe('Trip plan');
    await page.locator('.message-row.user').filter({ hasText: 'quiet hotel' }).waitFor();
    expect(await panel.count()).toBe(0);
  });

  it('opens Settings on the Account tab from the account menu, and the keyboard walks the menu', async () => {
    const trigger = page.getByRole('button', { name: 'Account menu for Robin Park' });
    await trigger.focus();
    await page.keyboard.press('ArrowUp');
    const menu = page.getByRole('menu', { name: 'Account menu, robin@example.com' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('Sign out');
    await page.keyboard.press('Escape');
    await expect.poll(() => menu.count()).toBe(0);
    await trigger.click();
    await menu.getByRole('menuitem', { name: 'Settings' }).click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('heading', { name: 'Your Korvi account' }).waitFor();
  });
});
