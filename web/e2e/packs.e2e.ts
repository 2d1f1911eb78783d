// The trading pack in Chromium against the stand-in backend: switched on in Settings, its entry
// appears in the sidebar, and its screen draws the market's candles; an offline engine shows the
// notice, and the pack's events bring the chart back.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type Backend } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let page: Page;

const entry = () => page.locator('nav.pack-entries').getByRole('button', { name: /Trading/ });

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const { token } = (await backend.control('POST', '/__control/seed', { email: 'ada@example.com', conversations: [] })) as { token: string };
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('the trading pack in Chromium', () => {
  it('is switched on in Settings, appears in the sidebar and draws a chart from the candles', async () => {
    expect(await page.locator('nav.pack-entries').count()).toBe(0);
    await page.getByTestId('settings-menu').click();
    await page.getByRole('menuitem', { name: 'Account', exact: true }).click();
    const settings = page.getByRole('dialog', { name: 'Settings' });
    await settings.getByRole('tab', { name: 'Capabilities' }).click();
    const toggle = settings.getByRole('switch', { name: 'Advanced Charting & Trading' });
    await toggle.click();
    await expect.poll(() => toggle.getAttribute('aria-checked')).toBe('true');
    await page.keyboard.press('Escape');

    await entry().waitFor();
    await entry().click();
    const chart = page.getByTestId('trader-chart');
    await chart.waitFor();
    await expect.poll(() => chart.getAttribute('data-bars'), { timeout: 20_000 }).toBe('1500');
    await expect.poll(() => chart.locator('canvas').count()).toBeGreaterThan(1);
    expect(await page.getByRole('heading', { name: 'BTC' }).count()).toBe(1);
    // The chart has drawn candles: its price pane is not a single flat colour.
    const colours = await chart.evaluate((el) => {
      const canvas = [...el.querySelectorAll('canvas')].sort((a, b) => b.width * b.height - a.width * a.height)[0];
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      const seen = new Set<number>();
      for (let i = 0; i < data.length; i += 4 * 97) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return seen.size;
    });
    expect(colours).toBeGreaterThan(3);

    // Switching to Day redraws the chart in the Day colours.
    const corner = () =>
      chart.evaluate((el) => {
        const canvas = [...el.querySelectorAll('canvas')].sort((a, b) => b.width * b.height - a.width * a.height)[0];
        return [...canvas.getContext('2d')!.getImageData(2, 2, 1, 1).data.slice(0, 3)].join(',');
      });
    const night = await corner();
    await page.getByRole('button', { name: 'Switch to Day' }).click();
    await expect.poll(corner).not.toBe(night);
    await page.getByRole('button', { name: 'Switch to Night' }).click();
    await expect.poll(corner).toBe(night);
  });

  it('shows the offline notice when the engine stops answering, and the chart once the pack says it is back', async () => {
    await backend.control('PUT', '/__control/packs', { state: 'offline', message: 'The trading engine is down.' });
    await page.getByTestId('new-chat').click();
    await entry().click();
    const notice = page.locator('.pack-off');
    await notice.getByText(/The trading engine is down\./).waitFor();
    expect(await entry().locator('.pack-dot.warn').count()).toBe(1);
    expect(await notice.getByRole('button', { name: 'Try again' }).count()).toBe(1);
    // The pack's event stream tells the page, which reloads the packs list.
    await backend.control('PUT', '/__control/packs', { state: 'ok', message: null });
    await page.getByTestId('trader-chart').waitFor();
    expect(await page.locator('.pack-off').count()).toBe(0);
  });
});
