// The cloud account's security and bug reports in Chromium against the stand-in backend: two-step
// sign-in turned on with a code the stand-in's authenticator gives and off again, and a bug report
// sent with its technical details shown first.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { type Backend, until } from './harness';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'ada@example.com';
const PASSWORD = 'a-good-password';

let backend: Backend;
let world: World;
let context: BrowserContext;
let page: Page;
let token: string;

async function apiGet(path: string): Promise<unknown> {
  const r = await fetch(`${backend.url}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return r.json();
}

const appCode = async () => ((await backend.control('GET', `/__control/two-step-code?email=${encodeURIComponent(EMAIL)}`)) as { code: string }).code;

async function openSettings(tab: string) {
  await page.evaluate((t) => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: t })), tab);
}

beforeAll(async () => {
  world = await openWorld();
  backend = world.backend;
  const seeded = (await backend.control('POST', '/__control/seed', { email: EMAIL, conversations: [] })) as { token: string };
  token = seeded.token;
  await backend.control('PUT', '/__control/cloud-account', { email: EMAIL, signed_in: true, password: PASSWORD });
  context = await signedInContext(world, token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

describe('account security', () => {
  it('turns two-step sign-in on with a code from the app and off again', async () => {
    await openSettings('security');
    const panel = page.getByTestId('two-step');
    await panel.getByText('Two-step sign-in is off.').waitFor();
    await panel.getByRole('button', { name: 'Turn on two-step sign-in' }).click();
    await panel.getByAltText('QR code for your authenticator app').waitFor();
    const code = await appCode();
    await panel.getByLabel('Six-digit code from the app').fill(`${code.slice(0, 3)} ${code.slice(3)}`);
    await panel.getByRole('button', { name: 'Turn on', exact: true }).click();
    await panel.getByText('Your backup codes').waitFor();
    expect(await panel.locator('.backup-codes li').count()).toBe(10);
    await panel.getByRole('button', { name: 'I saved them' }).click();
    await panel.getByText('Two-step sign-in is on. You have 10 backup codes left.').waitFor();
    expect(((await apiGet('/v1/security/two-step/status')) as { enabled: boolean }).enabled).toBe(true);

    await panel.getByRole('button', { name: 'Turn off two-step sign-in' }).click();
    await panel.getByLabel('Your password', { exact: true }).fill(PASSWORD);
    await panel.getByLabel('Code', { exact: true }).fill(await appCode());
    await panel.getByRole('button', { name: 'Turn off', exact: true }).click();
    await panel.getByRole('status').getByText('Two-step sign-in is off.').waitFor();
    expect(((await apiGet('/v1/security/two-step/status')) as { enabled: boolean }).enabled).toBe(false);
    await page.getByRole('button', { name: 'Close Settings' }).click();
  });

  it('sends a bug report with the technical details shown before sending', async () => {
    await openSettings('account');
    const section = page.locator('#bug-section');
    await section.waitFor();
    await section.getByLabel('What happened?').fill('The chat list stopped scrolling');
    await section.getByRole('switch', { name: 'Include technical details to help fix this' }).click();
    const details = section.getByRole('region', { name: 'Technical details that will be sent' });
    await details.getByText('Recent error codes').waitFor();
    await until('the details listed', async () => ((await details.textContent()) ?? '').includes('Screen open'));
    expect(await details.textContent()).toContain('Linux app');
    await section.getByRole('button', { name: 'Send', exact: true }).click();
    await section.getByText('Thanks, we got it.').waitFor();
    const sent = (await apiGet('/v1/feedback')) as { items: { type: string; message: string }[] };
    expect(sent.items[0]).toMatchObject({ type: 'bug', message: 'The chat list stopped scrolling' });
  });
});
