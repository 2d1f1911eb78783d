// The main road in the real korvi-desktop window: WebKitWebDriver starts the app (which starts its
// own stand-in backend), the sign-in opens the backend's page "in the browser" through xdg-open,
// a sent message gets its reply streamed in, and closing the window lets the page leave while the
// backend still runs.

import { execFileSync, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BACKEND, type DesktopApp, processAlive, signIn, startDesktopApp } from './desktopApp';
import { freePort, until } from './harness';
import { ENTER, type Session } from './webdriver';

const API_BIN = process.env.KORVI_API_BIN;
const X11_CLOSE = process.env.KORVI_X11_CLOSE;

let app: DesktopApp;
let session: Session;

beforeAll(async () => {
  if (!API_BIN || !existsSync(API_BIN)) throw new Error('Set KORVI_API_BIN to the path of the built korvi-api');
  if (!X11_CLOSE || !existsSync(X11_CLOSE)) throw new Error('Set KORVI_X11_CLOSE to the path of the built korvi_x11_close');
  app = await startDesktopApp();
  session = app.session;
}, 120_000);

afterAll(async () => {
  await app?.close();
}, 60_000);

describe('the main road in the real window', () => {
  it('signs in through the page the app opens in the browser', async () => {
    await signIn(app);
    const log = app.opened();
    expect(log[0]).toMatch(new RegExp(`^open ${BACKEND}/signin\\?ticket=\\S+$`));
    expect(log[1]).toBe('page 200 submit 303');
    expect(await session.run<string | null>('return localStorage.getItem("korvi-auth-token")')).toBeTruthy();
  });

  it('sends a message and the reply streams in piece by piece, then gets its card', async () => {
    // Every text the streaming row shows is recorded in the page, so no piece is missed between polls.
    await session.run(`
      window.__seen = [];
      new MutationObserver(() => {
        const row = document.querySelector('.message-row[data-message-id^="streaming-"]');
        const text = row ? row.textContent : null;
        if (text && window.__seen[window.__seen.length - 1] !== text) window.__seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await session.type('textarea[aria-label="Message"]', `What can you do?${ENTER}`);
    await until('the sent message', () => session.run<boolean>(
      `return [...document.querySelectorAll('.message-row.user')].some((r) => r.textContent.includes('What can you do?'))`));
    const finished = `return !document.querySelector('.message-row[data-message-id^="streaming-"]') &&
      [...document.querySelectorAll('.message-row.assistant')].some((r) => r.textContent.includes('Set up an AI service in Settings') && r.querySelector('table')) &&
      !!document.querySelector('[data-testid="failover-note"]')`;
    await until('the finished reply with its table and card', () => session.run<boolean>(finished), 30_000).catch(app.explain);
    // Before the first words the row says it is working; after them the reply was on screen in
    // several partial states before its end arrived. (Lengths may shrink as markdown settles.)
    const seen = await session.run<string[]>('return window.__seen');
    const partial = seen.filter((t) => t.startsWith('This') && !t.includes('Set up an AI service in Settings'));
    expect(partial.length, seen.join(' / ')).toBeGreaterThan(2);
    expect(partial.some((t) => t.includes("This is Korvi's built-in reply"))).toBe(true);
    expect(await session.run<string>('return document.querySelector("textarea[aria-label=Message]").value')).toBe('');
  });

  it('switches between Night and Day, and the window frame follows through the shell', async () => {
    // Asks the shell for the window's theme over the page's command relay and keeps the answer.
    const askWindowTheme = () =>
      session.run(`
        window.__windowTheme = undefined;
        const id = 900000 + Math.floor(Math.random() * 1000);
        const onReply = (e) => {
          const msg = JSON.parse(e.detail);
          if (msg.id !== id) return;
          window.removeEventListener('korvi-reply', onReply);
          window.__windowTheme = msg.reply.ok ? msg.reply.value : 'failed: ' + msg.reply.error;
        };
        window.addEventListener('korvi-reply', onReply);
        window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd: 'plugin:window|theme', args: {} }) }));`);
    const windowTheme = async () => {
      await askWindowTheme();
      // WebDriver hands back an unset value as null, which would end the wait at once.
      return until('the shell to answer', () => session.run<string | false>('return window.__windowTheme || false'));
    };
    const pageTheme = () => session.run<string | undefined>('return document.documentElement.dataset.theme');

    expect(await pageTheme()).toBe('dark');
    expect(await windowTheme()).toBe('dark');
    for (const [label, theme] of [['Switch to Day', 'light'], ['Switch to Night', 'dark']] as const) {
      await session.click(`.theme-toggle[aria-label="${label}"]`);
      await until(`the page in ${theme}`, async () => (await pageTheme()) === theme).catch(app.explain);
      await until(`the window in ${theme}`, async () => (await windowTheme()) === theme).catch(app.explain);
      expect(await session.run<string | null>('return localStorage.getItem("korvi-theme")')).toBe(theme);
      // The page's own colours change with it.
      const background = await session.run<string>('return getComputedStyle(document.documentElement).getPropertyValue("--kc-bg").trim()');
      expect(background).toBe(theme === 'light' ? '#eef0f3' : '#09090b');
    }
  });
  it('fits the window from a narrow one to a wide one, in Night and Day', async () => {
    // KORVI_SHOTS_DIR keeps a picture of each, to look at.
    const shots = process.env.KORVI_SHOTS_DIR;
    for (const [width, height] of [[900, 700], [1360, 860]]) {
      await session.resize(width, height);
      await until(`the page at ${width} px`, () => session.run<boolean>('return innerWidth <= arguments[0] && innerWidth > arguments[0] - 100', width));
      for (const label of ['Switch to Day', 'Switch to Night']) {
        await session.click(`.theme-toggle[aria-label="${label}"]`);
        const fit = await session.run<{ page: number; window: number; send: number }>(`return {
          page: document.documentElement.scrollWidth,
          window: innerWidth,
          send: document.querySelector('.composer-send').getBoundingClientRect().right,
        }`);
        expect(fit.page, `${width} px, ${label}`).toBeLessThanOrEqual(fit.window);
        expect(fit.send, `${width} px, ${label}`).toBeLessThanOrEqual(fit.window);
        if (shots) writeFileSync(join(shots, `window-${width}x${height}-${label.endsWith('Day') ? 'day' : 'night'}.png`), await session.screenshot());
      }
    }
  });

  it('closing the window lets the page leave before the backend stops, so a private chat is erased', async () => {
    const token = await session.run<string>('return localStorage.getItem("korvi-auth-token")');
    const auth = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
    const made = await fetch(`${BACKEND}/v1/conversations`, { method: 'POST', headers: auth, body: JSON.stringify({ private: true }) });
    const chat = ((await made.json()) as { id: string }).id;
    // The request the page sends for an open private chat when it goes away.
    await session.run(`window.addEventListener('pagehide', () => fetch(arguments[0], {
      method: 'DELETE', headers: { Authorization: 'Bearer ' + arguments[1] }, keepalive: true }))`, `${BACKEND}/v1/conversations/${chat}`, token);
    const pids = app.pids();
    expect(pids?.app).toBeGreaterThan(0);
    execFileSync(X11_CLOSE!, ['Korvi Control']);
    await until('the app to exit', () => !processAlive(pids!.app), 15_000);
    expect(processAlive(pids!.backend)).toBe(false);

    // The chat is looked up in the app's data with a backend of its own.
    const port = await freePort();
    const api = spawn(API_BIN!, [], {
      env: { ...process.env, BRENN_APP_DATA_DIR: app.dataDir, KORVI_API_PORT: String(port) },
      stdio: 'ignore',
    });
    try {
      const at = `http://127.0.0.1:${port}`;
      await until('the second backend', async () => (await fetch(`${at}/health`)).ok);
      expect((await fetch(`${at}/v1/auth/me`, { headers: auth })).status).toBe(200);
      expect((await fetch(`${at}/v1/conversations/${chat}`, { headers: auth })).status).toBe(404);
    } finally {
      const gone = new Promise((done) => api.once('exit', done));
      api.kill('SIGTERM');
      await gone;
    }
  });
});
