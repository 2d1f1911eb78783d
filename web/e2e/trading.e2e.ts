// The trading screen's tabs in Chromium against the stand-in backend: the user's own alerts made,
// switched off and deleted in My alerts; chart reads with their pictures, filtered, dismissed and
// brought back with Undo; a read picked with the keyboard and its setup replayed candle by candle;
// a TradingView alert made after its preview; a followed analyst read, with scorecard and posts.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { until } from './harness';
import { type World, openWorld, signedInContext } from './world';

let world: World;
let page: Page;

const call = async (token: string, method: string, path: string, body: unknown) => {
  const res = await fetch(world.backend.url + path, { method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  expect(res.status).toBe(200);
};

beforeAll(async () => {
  world = await openWorld();
  const { token } = (await world.backend.control('POST', '/__control/seed', { email: 'ada@example.com', conversations: [] })) as { token: string };
  await call(token, 'PUT', '/v1/packs/trader', { enabled: true });
  await call(token, 'POST', '/v1/trader/watchlist', { symbol: 'BTC' });
  const context = await signedInContext(world, token, { viewport: { width: 1400, height: 900 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  // A pick made while the main screen is still settling can be taken back by its first chat
  // opening, so the entry is pressed until the trading screen stays.
  const tabs = page.getByRole('tablist', { name: 'Charting & Trading sections' });
  await until('the trading screen', async () => {
    if (!(await tabs.isVisible())) await page.locator('nav.pack-entries').getByRole('button', { name: /Trading/ }).click();
    await page.waitForTimeout(500);
    return tabs.isVisible();
  }, 20_000);
});

afterAll(async () => {
  await world?.close();
});

const tab = (name: RegExp) => page.getByRole('tab', { name });

describe('the trading screen in Chromium', () => {
  it('makes an alert in My alerts, switches it off and deletes it', async () => {
    await tab(/^My alerts$/).click();
    await page.getByText(/^No alerts yet\./).waitFor({ timeout: 20_000 });
    await page.getByRole('button', { name: 'New alert' }).click();
    const editor = page.getByRole('form', { name: 'Alert' });
    expect(await editor.getByRole('combobox', { name: 'Market' }).inputValue()).toBe('perp:BTC');
    await editor.getByRole('spinbutton', { name: 'Level' }).fill('61250.5');
    await editor.getByRole('combobox', { name: 'Direction' }).selectOption('below');
    await editor.getByRole('button', { name: 'Save alert' }).click();

    const row = page.locator('.trader-alert-row', { hasText: 'BTC closes below 61250.5' });
    await row.getByText('once · not fired yet · from app').waitFor();
    await row.getByRole('button', { name: 'Switch off' }).click();
    await row.getByText('once · not fired yet · off · from app').waitFor();
    expect(await row.getAttribute('class')).toContain('off');

    await row.getByRole('button', { name: /^Delete/ }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await page.getByText(/^No alerts yet\./).waitFor();
  });

  it('filters the chart reads, and a dismissal is undone', async () => {
    await tab(/^Chart reads/).click();
    const btc = page.locator('#setup-btc-breakout');
    const eth = page.locator('#setup-eth-bounce');
    await btc.waitFor({ timeout: 20_000 });
    await eth.waitFor();
    await page.locator('.trader-engine').getByText(/Last scan \d+ min ago · 3 markets/).waitFor();
    // Each card draws its chart picture once it is near the screen.
    await btc.locator('img.read-thumb').waitFor({ timeout: 20_000 });

    const market = page.getByRole('combobox', { name: 'Market' });
    await market.selectOption('perp');
    await expect.poll(() => btc.count()).toBe(0);
    expect(await eth.count()).toBe(1);
    await market.selectOption('');
    await btc.waitFor();

    await btc.getByRole('button', { name: 'Dismiss' }).click();
    await page.getByText('Dismissed. BTC is unchecked on your Watchlist.').waitFor();
    await page.getByText('1 chart read is hidden because you dismissed it or unchecked its coin.').waitFor();
    expect(await btc.count()).toBe(0);
    await page.getByRole('button', { name: 'Undo' }).click();
    await btc.waitFor();
    await expect.poll(() => page.getByText(/chart reads? (is|are) hidden/).count()).toBe(0);

    // A read whose coin is on no list is only hidden, and comes back from the dismissed items.
    await eth.getByRole('button', { name: 'Dismiss' }).click();
    await page.getByText('Dismissed.', { exact: true }).waitFor();
    await expect.poll(() => eth.count()).toBe(0);
    await page.getByRole('button', { name: 'Dismissed items' }).click();
    const items = page.getByRole('region', { name: 'Dismissed items' });
    await items.getByText('ETH bounced off support twice').waitFor();
    await items.getByText('hidden (it was on none of your lists) · just now').waitFor();
    await items.getByRole('button', { name: 'Bring back' }).click();
    await items.getByText('Nothing is dismissed.').waitFor();
    await eth.waitFor();
  });

  it('opens the first read with the keyboard and replays how its setup formed', async () => {
    await tab(/^Chart reads/).click();
    await page.locator('#setup-btc-breakout').waitFor({ timeout: 20_000 });
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('j');
    const detail = page.locator('.trader-detail');
    await detail.getByRole('heading', { name: 'BTC broke out and is retesting the old high' }).waitFor();
    const chart = detail.getByTestId('trader-chart');
    await expect.poll(() => chart.getAttribute('data-state'), { timeout: 20_000 }).toBe('ready');

    await detail.getByRole('button', { name: 'How it formed' }).click();
    const replay = detail.getByRole('group', { name: 'Replay' });
    await replay.waitFor();
    // It plays on its own, candle by candle.
    await expect.poll(async () => Number(await replay.getAttribute('data-cursor'))).toBeGreaterThan(2);
    await replay.getByRole('button', { name: 'Pause' }).click();
    const at = Number(await replay.getAttribute('data-cursor'));
    await replay.getByRole('button', { name: 'Forward one candle' }).click();
    expect(Number(await replay.getAttribute('data-cursor'))).toBe(at + 1);
    await replay.getByRole('button', { name: 'Done' }).click();
    expect(await replay.count()).toBe(0);
    expect(await detail.getByRole('button', { name: 'How it formed' }).count()).toBe(1);
  });

  it('creates a TradingView alert once its preview is shown', async () => {
    await tab(/^Chart reads/).click();
    const card = page.locator('#setup-btc-breakout');
    await card.getByRole('button', { name: /TradingView alert/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Set a TradingView alert' });
    const create = dialog.getByRole('button', { name: 'Create the alert' });
    await expect.poll(() => create.isEnabled(), { timeout: 20_000 }).toBe(true);
    await create.click();
    await dialog.getByText('Alert created on TradingView.').waitFor();
    await dialog.getByRole('button', { name: 'Done' }).click();
  });

  it('reads a followed analyst and shows their scorecard and scored posts', async () => {
    await tab(/^My analysts$/).click();
    await page.getByRole('textbox', { name: 'X handle' }).fill('@chartguy');
    await page.getByRole('button', { name: 'Add analyst' }).click();
    await page.getByText('Not read yet').waitFor();
    await page.getByRole('button', { name: 'Read @chartguy now' }).click();
    await page.getByText(/^Last read /).waitFor({ timeout: 20_000 });
    await page.getByRole('button', { name: 'Recent calls from @chartguy' }).click();
    await page.getByRole('region', { name: 'Scorecard for @chartguy' }).waitFor();
    await page.getByRole('heading', { name: 'Recent calls' }).waitFor();
    expect(await page.locator('article.analyst-post').count()).toBeGreaterThan(3);
    expect(await page.getByRole('link', { name: 'see it on X' }).count()).toBeGreaterThan(0);
  });
});
