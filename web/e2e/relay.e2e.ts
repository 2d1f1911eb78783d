// Tasks from the phone and the web in Chromium against the stand-in backend: the relay turned on
// after its one-time explanation, this computer paired and listed with the account's other devices,
// agreeing once being enough, and a remote task that waited too long run from its chat card.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chatRow, openChat, openId, seededPage } from './chatPage';
import { until } from './harness';
import { type World, openWorld } from './world';

const EMAIL = 'relay@example.com';

let world: World;
let page: Page;

beforeAll(async () => {
  world = await openWorld();
  ({ page } = await seededPage(world, EMAIL, [{ title: 'Errands', messages: [{ role: 'user', content: 'Remind me to buy milk' }] }]));
  // Pair at once, so the reload after turning on already lists this computer.
  await world.backend.control('POST', '/__control/relay', {
    email: EMAIL,
    register_delay_seconds: 0,
    device: { name: 'Pocket phone', online: false, seen_seconds_ago: 90, accepting: false },
  });
});

afterAll(async () => {
  await world?.close();
});

describe('phone and web relay', () => {
  it('turns on after the explanation and lists this computer among the paired devices', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'phone' })));
    const panel = page.getByRole('region', { name: 'Phone and web' });
    await panel.getByTestId('relay-state').getByText("Off. Your phone and the web can't send anything to this computer.").waitFor();
    const name = await panel.locator('#relay-name').inputValue();
    expect(name).not.toBe('');

    await panel.getByTestId('relay-switch').click();
    const consent = page.getByRole('alertdialog', { name: 'Turn on tasks from your phone and the web?' });
    await consent.getByRole('button', { name: 'Turn on' }).click();
    await panel.getByTestId('relay-state').getByText('On. Your phone and the web can send tasks to this computer while it is awake.').waitFor();
    expect(await panel.getByTestId('relay-switch').isChecked()).toBe(true);

    const devices = panel.getByTestId('relay-device');
    await devices.filter({ hasText: name }).getByText('Online now').waitFor();
    expect(await devices.filter({ hasText: 'Pocket phone' }).locator('small').textContent()).toBe('Last seen 2 minutes ago · remote access off');

    // Agreed once: turning off and on again asks nothing more.
    await panel.getByTestId('relay-switch').click();
    await panel.getByTestId('relay-state').getByText("Off. Your phone and the web can't send anything to this computer.").waitFor();
    await panel.getByTestId('relay-switch').click();
    await panel.getByTestId('relay-state').getByText('On. Your phone and the web can send tasks to this computer while it is awake.').waitFor();
    expect(await consent.count()).toBe(0);
    await page.getByRole('button', { name: 'Close Settings' }).click();
  });

  it('runs a remote task that waited too long from its card in the chat', async () => {
    const chat = await openChat(page, 'Errands');
    await world.backend.control('POST', '/__control/relay', { email: EMAIL, stale: { conversation_id: chat } });
    await page.reload();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    // The reload may already reopen the chat it showed, so wait for it to be open rather than for a change.
    await chatRow(page, 'Errands').locator('.chat-row-main').click();
    await until('the chat Errands to be open', async () => (await openId(page)) === chat);
    const card = page.getByTestId('relay-stale');
    await card.getByRole('button', { name: 'Run it now' }).click();
    await card.getByRole('button', { name: 'Running…' }).waitFor();
    expect(await card.getByRole('button').isDisabled()).toBe(true);
  });
});
