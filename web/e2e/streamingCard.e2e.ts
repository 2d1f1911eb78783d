// The reply card while its text streams in, in Chromium. The card's shading runs from its top to its
// bottom, so a card that grows would change (and have drawn again) all of it each time a line
// arrives; a streaming card keeps the shading it has drawn, and a long one looks like the stored
// card it becomes at its top and its bottom.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { until } from './harness';
import { openChat, seededPage } from './chatPage';
import { type World, openWorld } from './world';

let world: World;
let page: Page;

const REPLY = Array.from({ length: 30 }, (_, i) => `Paragraph ${i + 1}: ${'the plan covers the budget and the timeline '.repeat(6)}`).join('\n\n');
const streamingRow = () => page.locator('.message-row[data-message-id^="streaming-"]');

beforeAll(async () => {
  world = await openWorld({ KORVI_API_STEP_MS: '80' });
  ({ page } = await seededPage(world, 'stream@example.com', [
    {
      title: 'Plans',
      messages: [
        { role: 'user', content: 'What is the plan?' },
        { role: 'assistant', content: 'The **plan** covers the budget.\n\n- first point\n- second point\n\nA closing line.' },
      ],
    },
  ]));
  await openChat(page, 'Plans');
  // Tall enough that the first paragraphs stream in without the list scrolling.
  await page.setViewportSize({ width: 1500, height: 1400 });
});

afterAll(async () => {
  await world?.close();
});

/** The pixels of a strip of the card's left edge, inside its rings and clear of its text (from `top`, or from the bottom when negative). */
async function edge(card: ReturnType<Page['locator']>, top: number): Promise<number[]> {
  const box = (await card.boundingBox())!;
  const y = top >= 0 ? box.y + top : box.y + box.height + top;
  const png = await page.screenshot({ clip: { x: Math.round(box.x) + 6, y: Math.round(y), width: 6, height: 40 } });
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    [c.width, c.height] = [img.width, img.height];
    const g = c.getContext('2d')!;
    g.drawImage(img, 0, 0);
    return [...g.getImageData(0, 0, c.width, c.height).data];
  }, `data:image/png;base64,${png.toString('base64')}`);
}
/** Waits until the card stays where it is for a few frames (the list may still be following its end). */
async function settled(card: ReturnType<Page['locator']>): Promise<void> {
  let last = '';
  await until('the card to stay put', async () => {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const now = JSON.stringify(await card.boundingBox());
    const same = now === last;
    last = now;
    return same;
  });
}
const largestDifference = (a: number[], b: number[]) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

describe('a streaming reply card', () => {
  it('keeps the shading it has drawn while its text grows', async () => {
    await world.backend.control('POST', '/__control/chat-scenarios', { name: 'default', text: REPLY });
    const composer = page.getByRole('textbox', { name: 'Message', exact: true });
    await composer.fill('Tell me everything.');
    await composer.press('Enter');
    await streamingRow().filter({ hasText: 'Paragraph 2:' }).waitFor({ timeout: 20_000 });
    await until('the stored reply', async () => (await streamingRow().count()) === 0, 60_000);
    // The stored reply, drawn as it streamed: with its first paragraphs, then with more of them.
    const row = page.locator('.message-row.assistant').filter({ hasText: 'Paragraph 30:' });
    const card = row.locator('.message-card.chat-text');
    const show = (n: number) =>
      row.evaluate((el, count) => {
        el.classList.add('streaming');
        [...el.querySelectorAll<HTMLElement>('.markdown > p')].forEach((p, i) => (p.hidden = i >= count));
      }, n);
    await show(2);
    await settled(card);
    const first = (await card.boundingBox())!;
    // Just above the card's bottom as it was (clear of its rounded corner): a shading stretched to the
    // card's height changes most there.
    const early = await edge(card, first.height - 70);
    await show(5);
    await settled(card);
    const later = await edge(card, first.height - 70);
    await row.evaluate((el) => {
      el.classList.remove('streaming');
      el.querySelectorAll<HTMLElement>('.markdown > p').forEach((p) => (p.hidden = false));
    });
    expect(largestDifference(early, later)).toBe(0);
  });

  it('looks, when long, like the stored card it becomes at its top and its bottom, in either theme', async () => {
    const row = page.locator('.message-row.assistant').filter({ hasText: 'Paragraph 30:' });
    const card = row.locator('.message-card.chat-text');
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      for (const top of [4, -44]) {
        await card.evaluate((el, block: ScrollLogicalPosition) => el.scrollIntoView({ block }), top > 0 ? 'start' : 'end');
        await settled(card);
        const stored = await edge(card, top);
        await row.evaluate((el) => el.classList.add('streaming'));
        await settled(card);
        const streaming = await edge(card, top);
        await row.evaluate((el) => el.classList.remove('streaming'));
        // The shading's stops sit a little apart in a tall card; a step of a colour level or two is not seen.
        expect(largestDifference(stored, streaming), `${theme}, ${top}`).toBeLessThanOrEqual(2);
      }
    }
  });
});
