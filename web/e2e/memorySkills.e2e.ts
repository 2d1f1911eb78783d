// Memory and skills in Chromium against the stand-in backend: memories imported from another
// assistant's pasted answer are saved only as ticked, and an official skill pack turned on from the
// skills library can have one of its skills switched off again.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;
let token: string;

async function apiGet(path: string): Promise<unknown> {
  const r = await fetch(`${backend.url}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return r.json();
}

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', { email: 'ada@example.com', conversations: [] })) as { token: string };
  token = seeded.token;
  context = await signedInContext(world, token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('memory and skills', () => {
  it('imports memories from a pasted answer, keeping only the ticked ones', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'memory' })));
    const section = page.getByTestId('section-memory');
    await section.waitFor();
    await section.getByRole('button', { name: 'Import…' }).click();
    const prompt = section.getByLabel('Message to paste into the other assistant');
    await until('the prompt', async () => ((await prompt.textContent()) ?? 'Loading…') !== 'Loading…');
    await section
      .getByLabel("The other assistant's answer")
      .fill('- I work as a product designer in Lisbon\n- I prefer short answers with examples\n- My password is hunter2hunter');
    await section.getByRole('button', { name: 'Find memories' }).click();
    await section.getByText('Tick the ones to keep. 0 of 2 ticked.').waitFor();
    await section.getByText('1 line was left out: 1 that looked like a password or key.').waitFor();
    expect(await section.getByRole('button', { name: 'Save to memory' }).isDisabled()).toBe(true);
    await section.getByRole('checkbox', { name: 'I prefer short answers with examples' }).check();
    await section.getByRole('button', { name: 'Save 1 to memory' }).click();
    await section.getByText('Saved 1 memory.').waitFor();
    const facts = (await apiGet('/v1/memory/profile')) as { content: string }[];
    expect(facts.map((f) => f.content)).toEqual(['I prefer short answers with examples']);
    await page.getByRole('button', { name: 'Close Settings' }).click();
  });

  it('opens the memory manager from Settings > Memory', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'memory' })));
    await page.getByTestId('section-memory').getByRole('button', { name: 'Open memories' }).click();
    const manager = page.getByRole('dialog', { name: 'What Korvi remembers' });
    await manager.waitFor();
    await page.reload();
    await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
  });

  it('turns on an official skill pack and switches one of its skills off', async () => {
    await page.getByRole('button', { name: 'Skills library' }).first().click();
    const library = page.getByRole('dialog', { name: 'Skills' });
    await library.waitFor();
    const pack = library.getByTestId('pack-anthropic-coding');
    await pack.waitFor();
    await pack.getByTestId('pack-on-anthropic-coding').click();
    await pack.getByRole('button', { name: /^Show the \d+ skills$/ }).click();
    const toggle = pack.getByRole('switch', { name: 'Page tester on or off' });
    await until('the pack switched on', async () => (await toggle.getAttribute('aria-checked')) === 'true');
    await toggle.click();
    await until('the skill switched off', async () => (await toggle.getAttribute('aria-checked')) === 'false');
    const skills = (await apiGet('/v1/skills')) as { name: string; enabled: boolean }[];
    const byName = Object.fromEntries(skills.map((s) => [s.name, s.enabled]));
    expect(byName['Page tester']).toBe(false);
    expect(byName['Web page builder']).toBe(true);
  });
});
