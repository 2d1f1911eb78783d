// Home connections in Chromium against the stand-in backend: the Hue Bridge found on the network
// pairs once its button is pressed, and a home alert opens its dialog, from the page's event or the bell.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { seededPage } from './chatPage';
import { type World, openWorld } from './world';

const EMAIL = 'home@example.com';

let world: World;
let page: Page;

beforeAll(async () => {
  world = await openWorld();
  ({ page } = await seededPage(world, EMAIL, [{ title: 'Trip', messages: [{ role: 'user', content: 'Watch the house while I am away' }] }]));
});

afterAll(async () => {
  await world?.close();
});

describe('home connections', () => {
  it('pairs the Hue Bridge once its button is pressed', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'connectors' })));
    const home = page.locator('.home-connections');
    await home.getByRole('button', { name: 'Find my Hue Bridge' }).click();
    await home.getByText('Found Hue Bridge (192.168.1.20).').waitFor();

    await home.getByRole('button', { name: 'Continue' }).click();
    expect(await home.getByTestId('hue-pair-problem').textContent()).toBe(
      "The bridge button wasn't pressed in time. Press it and click Continue within 30 seconds.",
    );

    await world.backend.control('POST', '/__control/home', { email: EMAIL, hue: { press: true } });
    await home.getByRole('button', { name: 'Continue' }).click();
    const result = await home.getByTestId('hue-pair-result').textContent();
    expect(result).toMatch(/^Connected to your Hue Bridge \(\d+ lights?\)\.$/);
    await home.getByText(/bridge 001788fffe4a1b2c/).waitFor();
    await page.getByRole('button', { name: 'Close Settings' }).click();
  });

  it('opens a home alert in its dialog, with the camera picture on request', async () => {
    const made = (await world.backend.control('POST', '/__control/nest', {
      email: EMAIL,
      connected: true,
      events: 2,
      away: { active: true, summary_today: 'Quiet so far.' },
      alert: { text: 'Someone is at the front door', device: 'Front door', camera: 'cam-front', event_id: 'ev-2' },
    })) as { alert_id: string };
    await page.evaluate((id) => window.dispatchEvent(new CustomEvent('korvi-open-home-alert', { detail: { away: 'alert', alert_id: id } })), made.alert_id);
    const dialog = page.getByRole('dialog', { name: "HOME · WHILE YOU'RE AWAY" });
    await dialog.getByRole('heading', { name: 'Someone is at the front door' }).waitFor();
    await dialog.getByRole('button', { name: 'Show the camera picture' }).click();
    await dialog.getByAltText('Camera snapshot').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
    expect(await dialog.count()).toBe(0);
  });

  it("opens the day's summary from a home alert in the bell", async () => {
    await world.backend.control('POST', '/__control/notifications', {
      email: EMAIL,
      notifications: [{ kind: 'home_alert', title: 'Home while you are away', data: { away: 'summary' } }],
    });
    await page.reload();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    await page.getByTestId('bell').first().click();
    await page.getByTestId('bell-panel').getByRole('menuitem', { name: /Home while you are away/ }).click();
    const dialog = page.getByRole('dialog', { name: "HOME · WHILE YOU'RE AWAY" });
    await dialog.getByText('Quiet so far.').waitFor();
    await dialog.getByRole('heading', { name: 'Today at home' }).waitFor();
  });
});
