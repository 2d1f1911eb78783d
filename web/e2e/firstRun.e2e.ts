// The first screens in Chromium against the stand-in backend: the card about the app's old copies,
// the account tab of Settings with the profile photo and the way in for chats from elsewhere, and the
// question about the chats on this computer once they can follow the account.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let site: World['site'];
let page: Page;
let token = '';

// A 1x1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

beforeAll(async () => {
  world = await openWorld();
  ({ backend, site } = world);
  const seeded = (await backend.control('POST', '/__control/seed', {
    email: 'ada@example.com',
    display_name: 'Ada',
    conversations: [{ title: 'Garden plans', messages: [{ role: 'user', content: 'Tomatoes along the fence.' }] }],
  })) as { token: string };
  token = seeded.token;
  await backend.control('PUT', '/__control/first-run', { old_name: 'Korvi Control Plane', old_copies: ['/opt/korvi-control-plane'] });
  const context = await signedInContext(world, token, { viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  await page.goto(site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('the first screens in Chromium', () => {
  it('moves the old copy of the app to the Trash and does not ask again', async () => {
    const card = page.getByRole('dialog', { name: 'Old app' });
    await card.getByText('Remove the old Korvi Control Plane app? Your chats and settings stay.').waitFor();
    await card.getByRole('button', { name: 'Move it to the Trash' }).click();
    await card.getByText('Moved the old Korvi Control Plane app to the Trash. Your chats and settings are all here.').waitFor();
    const left = (await backend.control('PUT', '/__control/first-run', {})) as { copies: unknown[]; trashed: { path: string }[] };
    expect(left.copies).toEqual([]);
    expect(left.trashed.map((t) => t.path)).toEqual(['/opt/korvi-control-plane']);
    await page.reload();
    await page.getByTestId('main-screen').waitFor();
    await page.getByTestId('chat-list').waitFor();
    expect(await page.getByRole('dialog', { name: 'Old app' }).count()).toBe(0);
  });

  it('keeps a profile photo from the account tab and offers the importer on the web', async () => {
    await page.getByTestId('settings-menu').click();
    await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    const row = settings.getByTestId('profile-photo-row');
    await row.getByText('Add a photo of yourself. Only you will see it.').waitFor();
    await settings.getByRole('button', { name: /Import your chats on the web|Open the importer on the web/ }).waitFor();

    await row.getByTestId('profile-photo-input').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: PNG });
    const preview = row.getByTestId('profile-photo-preview');
    await preview.getByRole('button', { name: 'Save', exact: true }).click();
    await row.getByText('Only you see this.').waitFor();
    expect(await row.locator('.badge-user.has-photo img').count()).toBe(1);

    await row.getByRole('button', { name: 'Remove' }).click();
    await row.getByText('Add a photo of yourself. Only you will see it.').waitFor();
  });

  it('asks once what to do with the chats on this computer when they can follow the account', async () => {
    await backend.control('PUT', '/__control/ai', { mode: 'cloud' });
    await page.reload();
    const question = page.getByTestId('sync-choice');
    await question.getByText('You have 1 chat on this computer.', { exact: false }).waitFor();
    await question.getByTestId('sync-keep').click();
    await expect.poll(() => question.count()).toBe(0);
    const res = await fetch(`${backend.url}/v1/sync/now`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    expect(((await res.json()) as { state: string }).state).toBe('on');
    await page.reload();
    await page.getByTestId('chat-list').waitFor();
    expect(await page.getByTestId('sync-choice').count()).toBe(0);
  });
});
