// The main road in the real window on a Wayland desktop (a headless weston, no X server): sign-in,
// a streamed reply, a korvi:// link handed to the running app, and a desktop notification.

import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BACKEND, type DesktopApp, invokeNative, processAlive, signIn, startDesktopApp } from './desktopApp';
import { until } from './harness';
import { ENTER, type Session } from './webdriver';

const FAKE_NOTIFICATIONS = process.env.KORVI_FAKE_NOTIFICATIONS;

let app: DesktopApp;
let session: Session;
let notifications: ChildProcess | undefined;
let shown = '';

beforeAll(async () => {
  if (!process.env.WAYLAND_DISPLAY || process.env.DISPLAY) throw new Error('Run this under a Wayland compositor alone (tests/functional/under_weston.sh)');
  if (!FAKE_NOTIFICATIONS || !existsSync(FAKE_NOTIFICATIONS)) throw new Error('Set KORVI_FAKE_NOTIFICATIONS to the built korvi_fake_notifications');
  app = await startDesktopApp();
  session = app.session;
  // The desktop's notification service, which writes down what it was asked to show.
  shown = join(app.root, 'notifications.log');
  notifications = spawn(FAKE_NOTIFICATIONS, [shown], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise<void>((ready, failed) => {
    notifications!.stdout!.once('data', () => ready());
    notifications!.once('exit', (code) => failed(new Error(`the notification service ended (${code})`)));
  });
}, 120_000);

afterAll(async () => {
  notifications?.kill();
  await app?.close();
}, 60_000);

describe('the main road on Wayland', () => {
  // With no X display in its environment, the window can only have opened on the compositor.
  it('the window signs in through the browser', async () => {
    await signIn(app);
    expect(app.opened()[1]).toBe('page 200 submit 303');
    expect(await session.run<string | null>('return localStorage.getItem("korvi-auth-token")')).toBeTruthy();
  });

  it('a sent message gets its reply streamed in', async () => {
    await session.run(`
      window.__pieces = new Set();
      new MutationObserver(() => {
        const row = document.querySelector('.message-row[data-message-id^="streaming-"]');
        if (row && row.textContent) window.__pieces.add(row.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await session.type('textarea[aria-label="Message"]', `What can you do?${ENTER}`);
    const finished = `return !document.querySelector('.message-row[data-message-id^="streaming-"]') &&
      [...document.querySelectorAll('.message-row.assistant')].some((r) => r.textContent.includes('Set up an AI service in Settings'))`;
    await until('the finished reply', () => session.run<boolean>(finished), 30_000).catch(app.explain);
    expect(await session.run<number>('return window.__pieces.size')).toBeGreaterThan(2);
  });

  it('a korvi:// link started as a second app reaches the running one, which keeps its backend', async () => {
    const before = app.pids();
    const second = spawn(process.env.KORVI_DESKTOP_BIN!, ['korvi://import?token=abcdefgh'], {
      env: { ...process.env, HOME: join(app.root, 'home'), XDG_DATA_HOME: join(app.root, 'data'), XDG_CACHE_HOME: join(app.root, 'cache'), XDG_CONFIG_HOME: join(app.root, 'config') },
      stdio: 'ignore',
    });
    const code = await new Promise<number | null>((done) => second.once('exit', done));
    expect(code).toBe(0);
    expect(app.pids()?.backend).toBe(before!.backend);
    expect(processAlive(before!.app)).toBe(true);
    expect((await fetch(`${BACKEND}/health`)).ok).toBe(true);
  });

  it('a notification from the page reaches the desktop', async () => {
    expect(await invokeNative(session, 'plugin:notification|is_permission_granted')).toEqual({ ok: true, value: true });
    expect((await invokeNative(session, 'plugin:notification|notify', { title: 'Reply ready', body: 'Your answer is in' })).ok).toBe(true);
    await until('the notification to be shown', () => existsSync(shown) && readFileSync(shown, 'utf8').includes('Reply ready|Your answer is in'));
  });
});
