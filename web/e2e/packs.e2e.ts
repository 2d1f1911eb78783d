// The trading pack in Chromium against the stand-in backend: switched on in Settings, its entry
// appears in the sidebar, and its screen draws the market's candles; an offline engine shows the
// notice, and the pack's events bring the chart back. The user's own level stays with its symbol
// across a switch and a reload and makes an alert; a chart card in a chat expands to the workspace.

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
    expect(await page.locator('footer.trader-foot').textContent()).toContain("Charts by TradingView Lightweight Charts™ · Advanced Charting & Trading reads charts");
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
  it('keeps a drawn level with its symbol across a switch and a reload, and sets an alert from it', async () => {
    const add = page.getByRole('combobox', { name: 'Add a symbol (BTC, CRV…)' });
    for (const symbol of ['BTC', 'ETH']) {
      await add.fill(symbol);
      await add.press('Enter');
      await page.locator('.trader-watch-row', { hasText: symbol }).waitFor();
    }
    const chart = page.getByTestId('trader-chart');
    const row = (symbol: string) => page.locator('.trader-watch-row', { hasText: symbol });
    await row('BTC').click();
    await expect.poll(() => chart.getAttribute('aria-label'), { timeout: 20_000 }).toBe('BTC 4h chart');
    await expect.poll(() => chart.getAttribute('data-state'), { timeout: 20_000 }).toBe('ready');
    await expect.poll(() => chart.getAttribute('data-drawings')).toBe('0');

    // The chart stays where it is while a tool is chosen: the level lands where the user clicks.
    const top = (await chart.boundingBox())!.y;
    await page.getByRole('button', { name: 'Level', exact: true }).click();
    const box = (await chart.boundingBox())!;
    expect(box.y).toBe(top);
    const at = { x: box.x + box.width * 0.5, y: box.y + box.height * 0.35 };
    await page.mouse.click(at.x, at.y);
    await expect.poll(() => chart.getAttribute('data-drawings')).toBe('1');

    // Selecting it offers the alert, which the backend keeps.
    // The price scale may settle once the level is drawn: find it where the pointer turns into the
    // resize cursor, as a user would.
    let levelY = at.y;
    for (let dy = -60; dy <= 60; dy += 2) {
      await page.mouse.move(at.x, at.y + dy);
      if ((await chart.evaluate((el) => el.style.cursor)) === 'ns-resize') {
        levelY = at.y + dy;
        break;
      }
    }
    await page.mouse.click(at.x, levelY);
    await page.getByText(/^Your level /).waitFor();
    expect((await chart.boundingBox())!.y).toBe(top);
    await page.getByRole('button', { name: 'Alert me when price crosses it' }).click();
    await page.getByText(/^Alert saved: when price closes (above|below) .*It's in My alerts\./).waitFor();
    await page.getByRole('button', { name: 'OK', exact: true }).click();

    // Away to another symbol at once, while the save may still wait, and back.
    await page.getByRole('button', { name: 'Level', exact: true }).click();
    await page.mouse.click(at.x, at.y + 40);
    await row('ETH').click();
    await expect.poll(() => chart.getAttribute('aria-label')).toBe('ETH 4h chart');
    await expect.poll(() => chart.getAttribute('data-drawings')).toBe('0');
    await row('BTC').click();
    await expect.poll(() => chart.getAttribute('data-drawings')).toBe('2');

    await page.reload();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    await entry().click();
    await row('BTC').click();
    await expect.poll(() => chart.getAttribute('data-drawings'), { timeout: 20_000 }).toBe('2');
  });

  it('shows a chart card in a chat and expands it into the workspace', async () => {
    await backend.control('POST', '/__control/seed', {
      email: 'ada@example.com',
      conversations: [
        {
          title: 'Bitcoin chart',
          messages: [
            { role: 'user', content: 'How does bitcoin look?' },
            { role: 'assistant', content: 'Here is the chart.', cards: [{ type: 'trader_chart', symbol: 'BTC', market: 'perp', timeframe: '1h', display_symbol: 'BTC' }] },
          ],
        },
      ],
    });
    await page.reload();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
    await page.getByTestId('chat-list').getByTestId('chat-row').filter({ hasText: 'Bitcoin chart' }).locator('.chat-row-main').click();
    const card = page.locator('.trader-card.chart-card');
    await page.getByText('Here is the chart.').waitFor();
    await card.getByText('BTC · 1h').waitFor({ timeout: 20_000 });
    await expect.poll(() => card.getByTestId('trader-chart').getAttribute('data-state'), { timeout: 20_000 }).toBe('ready');
    await card.getByRole('button', { name: 'Expand' }).click();
    const panel = page.getByTestId('workspace-panel');
    await panel.getByRole('heading', { name: 'BTC · 1h', level: 3 }).waitFor();
    await expect.poll(() => panel.getByTestId('trader-chart').getAttribute('data-state'), { timeout: 20_000 }).toBe('ready');

    // The sidebar entry looks chosen only while its screen is open, and the header then names no chat.
    const fill = () => entry().evaluate((el) => getComputedStyle(el).backgroundColor);
    const resting = await fill();
    await entry().click();
    await page.locator('.trader-screen').waitFor();
    await expect.poll(fill).not.toBe(resting);
    expect(await page.getByTestId('chat-title').textContent()).toBe('');
  });
});
