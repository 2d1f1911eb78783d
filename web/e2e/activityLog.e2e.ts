// The Activity tab and the permission card in Chromium against the stand-in backend: the log is
// filtered and exported as CSV, and a paused task's permission card turns to started once the
// stand-in stops reporting the pane missing.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openChat } from './chatPage';
import { until } from './harness';
import { type World, openWorld, signedInContext, userCall } from './world';

const EMAIL = 'ada@example.com';
let world: World;
let page: Page;
let downloads: string;

beforeAll(async () => {
  downloads = mkdtempSync(join(tmpdir(), 'korvi-activity-'));
  world = await openWorld({ KORVI_API_DOWNLOADS_DIR: downloads });
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: EMAIL,
    conversations: [
      {
        title: 'Screenshot help',
        messages: [
          { role: 'user', content: 'Take a screenshot of the page' },
          {
            role: 'assistant',
            content: 'I need one permission first.',
            cards: [{ type: 'mac_permission', task_id: 'task-shot', missing: ['Screen Recording'], why: { 'Screen Recording': 'so Korvi can see the page' }, steps: ['Allow it when asked.'] }],
          },
        ],
      },
    ],
  })) as { token: string };
  // The first-launch questions were answered before.
  const call = userCall(world, seeded.token);
  await call('PUT', '/v1/usage/settings', { on: false });
  await call('PUT', '/v1/settings/personalization', { location_asked: true });
  await world.backend.control('POST', '/__control/permissions', { email: EMAIL, missing_polls: 2 });
  await world.backend.control('POST', '/__control/activity', {
    email: EMAIL,
    entries: [
      { age_hours: 1, kind: 'change', connector: 'Mail', action: 'Sent the invoice to Sam', account: 'ada@example.com', approved_by: 'voice' },
      { age_hours: 3, kind: 'read', connector: 'Mail', action: 'Read the inbox', account: 'ada@example.com' },
      { age_hours: 5, kind: 'change', connector: 'Notes', action: '=HYPERLINK("http://x.example")', approved_by: 'always allow' },
    ],
  });
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
  rmSync(downloads, { recursive: true, force: true });
});

const rowTexts = (p: Page) => p.locator('.activity-table tbody tr').evaluateAll((rows) => rows.map((r) => [r.className, r.children[2].textContent]));

describe('activity and permissions in Chromium', () => {
  it('filters the activity log and exports what is shown as CSV', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'activity' })));
    const panel = page.locator('.activity-panel');
    await panel.locator('.activity-table').waitFor();
    expect(await rowTexts(page)).toEqual([
      ['change', 'Sent the invoice to Sam'],
      ['read', 'Read the inbox'],
      ['change', '=HYPERLINK("http://x.example")'],
    ]);
    await panel.getByLabel('App or connector').selectOption('Mail');
    await until('only Mail rows', async () => (await rowTexts(page)).length === 2);
    await panel.getByLabel('Changes only').check();
    await until('only Mail changes', async () => (await rowTexts(page)).length === 1);
    expect(await page.locator('.activity-table tbody tr td').last().textContent()).toBe('You approved by voice');
    await panel.getByRole('button', { name: 'Export CSV' }).click();
    await panel.getByText('Saved 1 rows to Downloads.').waitFor();
    const csv = readFileSync(join(downloads, 'Korvi activity.csv'), 'utf8').trim().split('\r\n');
    expect(csv).toHaveLength(2);
    expect(csv[0]).toBe('When,App,What,Account,Approved');
    expect(csv[1]).toContain(',Mail,Sent the invoice to Sam,ada@example.com,You approved by voice');
    await panel.getByLabel('App or connector').selectOption('');
    await until('every change', async () => (await rowTexts(page)).length === 2);
    await panel.getByRole('button', { name: 'Export CSV' }).click();
    await panel.getByText('Saved 2 rows to Downloads.').waitFor();
    // A spreadsheet must not run an action's text as a formula.
    expect(readFileSync(join(downloads, 'Korvi activity (1).csv'), 'utf8')).toContain(`,Notes,"'=HYPERLINK(""http://x.example"")",,Always allowed`);
  });

  it('shows the permission card waiting and then carrying on once the pane is allowed', async () => {
    await page.goto(world.site.url);
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    await openChat(page, 'Screenshot help');
    const card = page.locator('.mac-permission');
    await card.waitFor();
    expect(await card.getByRole('status').textContent()).toContain('Waiting for you to switch it on');
    await card.getByRole('button', { name: 'Open Screen Recording settings' }).click();
    await card.getByText('This desktop asks about sharing the screen itself').waitFor();
    await card.getByText('Thanks — carrying on with what you asked.').waitFor({ timeout: 20_000 });
    expect(await card.getByTestId('relaunch-korvi').count()).toBe(0);
  });
});
