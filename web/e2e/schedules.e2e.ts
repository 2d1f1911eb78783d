// Schedules in Chromium against the stand-in backend: Korvi's proposal card is approved from the
// chat and shows up in the sidebar's Scheduled list, where it is edited and paused.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'rae@example.com';
let backend: Backend;
let world: World;
let page: Page;

const rowNamed = (title: string) => page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: title });
const openId = () => page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('korvi-active-conversation-id'))?.[1]);

async function openChat(title: string): Promise<string> {
  const before = await openId();
  await rowNamed(title).locator('.chat-row-main').click();
  return until(`the chat ${title}`, async () => {
    const id = await openId();
    return id !== before && id;
  });
}

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [
      { title: 'Weekly plans', messages: [{ role: 'user', content: 'Every weekend, send me a digest.' }] },
      { title: 'Groceries', messages: [{ role: 'user', content: 'Milk and bread.' }] },
    ],
  })) as { token: string };
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await rowNamed('Weekly plans').waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('schedules in Chromium', () => {
  it('approves a proposed schedule from its card and finds it in Scheduled, then edits and pauses it', async () => {
    const chat = await openChat('Weekly plans');
    await openChat('Groceries');
    await backend.control('POST', '/__control/schedules', {
      email: EMAIL,
      conversation_id: chat,
      name: 'Weekend digest',
      instruction: 'Send me a digest of the week',
      rule: { freq: 'weekly', time: '09:00', days: [5, 6] },
    });
    await openChat('Weekly plans');
    const card = page.getByTestId('schedule-card');
    await card.getByText('New scheduled task').waitFor();
    expect(await card.textContent()).toContain('Every weekend day at 9:00 AM');
    await card.getByRole('button', { name: 'Schedule it' }).click();
    await card.getByText('Scheduled.').waitFor();

    await card.getByRole('button', { name: 'See it in Scheduled' }).click();
    const row = page.getByTestId('schedule-list').getByTestId('schedule-row').filter({ hasText: 'Weekend digest' });
    await row.waitFor();
    expect(await row.textContent()).toContain('Next: ');

    // A weekly rule with no day is refused in the dialog; with Monday it saves.
    await row.getByRole('button', { name: 'Edit' }).click();
    const editor = page.getByTestId('schedule-editor');
    await editor.getByRole('button', { name: 'Saturday' }).click();
    await editor.getByRole('button', { name: 'Sunday' }).click();
    await editor.getByRole('button', { name: 'Save' }).click();
    expect(await editor.getByRole('alert').textContent()).toBe('Pick at least one day.');
    await editor.getByRole('button', { name: 'Monday' }).click();
    expect(await editor.getByTestId('schedule-preview').textContent()).toContain('Every Monday at 9:00 AM');
    await editor.getByRole('button', { name: 'Save' }).click();
    await editor.waitFor({ state: 'detached' });
    await row.getByText('Every Monday at 9:00 AM').waitFor();
    await card.getByText('Every Monday at 9:00 AM').waitFor();

    await row.getByRole('switch', { name: 'Weekend digest: on' }).click();
    await row.getByText('Paused').waitFor();
    expect(await row.getAttribute('class')).toContain('paused');
  });
});
