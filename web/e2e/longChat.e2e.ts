// A long chat in Chromium: only the rows around the view are drawn, scrolling to the top draws the
// first ones where they belong, the rows not drawn keep their text for find-in-page, and "Jump to
// latest" brings the end back. A reply streaming in at the end is followed.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { until } from './harness';
import { type World, openWorld, signedInContext } from './world';

let world: World;
let page: Page;

const MESSAGES = 600;
const messages = Array.from({ length: MESSAGES }, (_, i) =>
  i % 2 === 0
    ? { role: 'user', content: `Question ${i}: what about item ${i}?` }
    : { role: 'assistant', content: `Answer ${i}.\n\n- a **point** about item ${i}\n- another point\n\nA closing line for ${i}.` },
);
const rowIds = () => page.locator('.message-row').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-message-id') ?? ''));
const scroller = () => page.getByTestId('message-list');
/** The number of the message at the top of the view. */
const topRow = () =>
  scroller().evaluate((el) => {
    const top = el.getBoundingClientRect().top;
    const row = [...el.querySelectorAll('.message-row')].find((r) => r.getBoundingClientRect().bottom > top);
    return Number(/(?:Question|Answer) (\d+)/.exec(row?.textContent ?? '')?.[1] ?? -1);
  });

beforeAll(async () => {
  world = await openWorld();
  const seeded = (await world.backend.control('POST', '/__control/seed', {
    email: 'long@example.com',
    conversations: [{ title: 'A very long chat', messages }],
  })) as { token: string };
  const context = await signedInContext(world, seeded.token, { viewport: { width: 1280, height: 860 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  await page.getByTestId('chat-row').filter({ hasText: 'A very long chat' }).locator('.chat-row-main').click();
  await page.locator('.message-row').filter({ hasText: `Answer ${MESSAGES - 1}.` }).waitFor();
});

afterAll(async () => {
  await world?.close();
});

describe('a long chat in Chromium', () => {
  it('opens at its end with only the rows around the view drawn', async () => {
    const drawn = await rowIds();
    expect(drawn.length).toBeLessThan(80);
    const atEnd = await scroller().evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    expect(atEnd).toBeLessThan(2);
  });

  it('keeps the text of rows it does not draw where find-in-page reaches it', async () => {
    const spacerText = await page.locator('.message-spacer').first().textContent();
    expect(spacerText).toContain('Question 0: what about item 0?');
  });

  it('draws the first rows in order at the top, and Jump to latest goes back to the end', async () => {
    // Scroll up in steps, as a reader does, until the top; the row at the top of the view only
    // ever moves back, so rows appearing above it never push the view around.
    const seen: number[] = [];
    await until(
      'the first row',
      async () => {
        await scroller().evaluate((el) => el.scrollBy(0, -2500));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        seen.push(await topRow());
        return (await page.locator('.message-row.user').filter({ hasText: 'Question 0:' }).count()) > 0;
      },
      30_000,
    );
    expect(seen).toEqual([...seen].sort((a, b) => b - a));
    const top = await rowIds();
    const first = ['Question 0:', 'Answer 1.', 'Question 2:'];
    const texts = await page.locator('.message-row').evaluateAll((rows) => rows.slice(0, 3).map((r) => r.textContent ?? ''));
    texts.forEach((t, i) => expect(t).toContain(first[i]));
    expect(top.length).toBeLessThan(80);
    await page.getByRole('button', { name: /Jump to latest/ }).click();
    await page.locator('.message-row').filter({ hasText: `Answer ${MESSAGES - 1}.` }).waitFor();
    await until('the end of the list', () => scroller().evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 2));
  });

  it('follows a reply that streams in at the end', async () => {
    const composer = page.getByRole('textbox', { name: 'Message', exact: true });
    await composer.fill('One more question');
    await composer.press('Enter');
    await page.locator('.message-row[data-message-id^="streaming-"]').filter({ hasText: /\w/ }).waitFor();
    await until('the stored reply', async () => (await page.locator('.message-row[data-message-id^="streaming-"]').count()) === 0, 30_000);
    await page.locator('.message-row.assistant').filter({ hasText: 'Set up an AI service in Settings' }).waitFor();
    await until('the end of the list', () => scroller().evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 2));
  });
});
