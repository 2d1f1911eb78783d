// Home control in Chromium against the stand-in backend: once the Hue Bridge is paired in Settings,
// "Open the Home panel" shows the home card, a light's colour changed there reaches the bridge, and a
// slow reply overtaken by a newer one does not put the older colour back on the card.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { type World, openWorld, signedInContext } from './world';

const EMAIL = 'home@example.com';

let world: World;
let page: Page;

interface Light {
  id: string;
  state: { hex: string };
}
const sofaLamp = async (): Promise<Light> => {
  const seen = (await world.backend.control('POST', '/__control/home-devices', { email: EMAIL })) as { rooms: { devices: Light[] }[] };
  return seen.rooms.flatMap((r) => r.devices).find((d) => d.id === 'hue:1')!;
};

beforeAll(async () => {
  world = await openWorld();
  const { token } = (await world.backend.control('POST', '/__control/seed', { email: EMAIL })) as { token: string };
  const context = await signedInContext(world, token, { viewport: { width: 1500, height: 950 } });
  page = await context.newPage();
  await page.goto(world.site.url);
  await page.getByTestId('main-screen').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await world?.close();
});

const colourOf = (hex: string) => page.waitForResponse((r) => r.url().endsWith('/v1/home/devices/hue:1/colour') && r.request().postDataJSON()?.value === hex);

describe('home control', () => {
  it('pairs the bridge, then changes a light from the home card and the bridge follows', async () => {
    await world.backend.control('POST', '/__control/home', { email: EMAIL, hue: { press: true } });
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('korvi-open-settings', { detail: 'connectors' })));
    const connections = page.locator('.home-connections');
    await connections.getByRole('button', { name: 'Find my Hue Bridge' }).click();
    await connections.getByRole('button', { name: 'Continue' }).click();
    await connections.getByTestId('hue-pair-result').waitFor();
    await connections.getByTestId('open-home-panel').click();

    const card = page.getByTestId('home-card');
    await card.getByRole('button', { name: 'Expand Home' }).click();
    await card.getByRole('button', { name: 'Colour for Sofa lamp' }).click();
    const popover = card.getByRole('dialog', { name: 'Colour for Sofa lamp' });
    const sent = colourOf('#00ff00');
    await popover.getByRole('textbox', { name: 'Hex color' }).fill('#00ff00');
    await sent;
    await popover.getByRole('status').getByText('Set the Sofa lamp to #00ff00.').waitFor();
    expect((await sofaLamp()).state.hex).toBe('#00ff00');
  });

  it('keeps the newest colour when an older reply arrives last', async () => {
    await world.backend.control('POST', '/__control/home-devices', { email: EMAIL, colour_reply_delays: [1500, 0] });
    const popover = page.getByTestId('home-card').getByRole('dialog', { name: 'Colour for Sofa lamp' });
    const box = popover.getByRole('textbox', { name: 'Hex color' });
    const slow = colourOf('#ff0000');
    await box.fill('#ff0000');
    await page.waitForRequest((r) => r.url().endsWith('/colour') && r.postDataJSON()?.value === '#ff0000');
    const fast = colourOf('#0000ff');
    await box.fill('#0000ff');
    await fast;
    await slow;
    await popover.getByRole('status').getByText('Set the Sofa lamp to #0000ff.').waitFor();
    expect(await box.inputValue()).toBe('#0000ff');
    expect((await sofaLamp()).state.hex).toBe('#0000ff');
  });
});
