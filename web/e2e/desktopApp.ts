// The real korvi-desktop window for end-to-end runs: WebKitWebDriver starts the app (which starts
// its own stand-in backend on the usual port) with private data directories and an xdg-open that
// plays the user's browser, and everything it started is stopped again afterwards.

import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { until } from './harness';
import { type Driver, type Session, startDriver } from './webdriver';

export const BACKEND = 'http://127.0.0.1:8000';
const IDENTIFIER = 'com.korvi.controlplane';

export interface DesktopApp {
  /** The run's own directory: home, data, cache and config of the app live under it. */
  root: string;
  driver: Driver;
  session: Session;
  /** The app's data directory, as its backend sees it. */
  dataDir: string;
  /** What the browser stand-in was asked to open and how the sign-in went. */
  opened(): string[];
  /** The app and the backend it started, once the backend has written its pid. */
  pids(): { app: number; backend: number } | null;
  /** Rethrows a failed wait with what the window showed instead. */
  explain(err: unknown): Promise<never>;
  /** Ends the app, its backend and the driver, and removes the run's directory. */
  close(): Promise<void>;
}

// Stands in for the user's browser: shows the sign-in page the app opened and creates an account there.
function browserStub(log: string): string {
  return `#!${process.execPath}
const { appendFileSync } = require('node:fs');
const url = process.argv[2];
appendFileSync(${JSON.stringify(log)}, 'open ' + url + '\\n');
(async () => {
  const page = await fetch(url);
  const ticket = new URL(url).searchParams.get('ticket');
  const body = new URLSearchParams({ ticket, email: 'ada@example.com', password: 'correct horse battery', name: 'Ada', action: 'create' });
  const sent = await fetch(new URL('/signin', url), { method: 'POST', body, redirect: 'manual' });
  appendFileSync(${JSON.stringify(log)}, 'page ' + page.status + ' submit ' + sent.status + '\\n');
})().catch((err) => appendFileSync(${JSON.stringify(log)}, 'failed ' + err + '\\n'));
`;
}

/** A process that has ended but is not yet reaped (a zombie) counts as ended. */
export function processAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^[ZX]/.test(stat.slice(stat.lastIndexOf(')') + 2));
  } catch {
    return false;
  }
}

/** The live children of `parent` whose command is `name`. */
function childrenNamed(parent: number, name: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent && comm === name && processAlive(Number(entry))) found.push(Number(entry));
    } catch {
      // gone while listed
    }
  }
  return found;
}

/** Whether an app of this identifier already runs on the session bus: a new start would only hand over to it and end. */
function instanceOnBus(): boolean {
  try {
    const reply = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', IDENTIFIER], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return reply.includes('true');
  } catch {
    return false;
  }
}

const backendAnswers = () => fetch(`${BACKEND}/health`).then(() => true, () => false);

/** Starts the built app named by KORVI_DESKTOP_BIN; `env` is added to what the app inherits. */
export async function startDesktopApp(env: Record<string, string> = {}): Promise<DesktopApp> {
  const binary = process.env.KORVI_DESKTOP_BIN;
  if (!binary || !existsSync(binary)) throw new Error('Set KORVI_DESKTOP_BIN to the path of the built korvi-desktop');
  // The app's backend takes its usual port; a backend already there would answer in its place. An
  // app still running on this bus (an earlier run's, still ending) would take this start over, so
  // this app would end at once: both are waited for while an earlier run lets go of them.
  await until('the backend port to be free', async () => !(await backendAnswers()), 15_000).catch(() => {
    throw new Error(`${BACKEND} is taken; stop that backend first`);
  });
  await until(`${IDENTIFIER} to be free on the session bus`, () => !instanceOnBus(), 15_000).catch(() => {
    throw new Error(`a korvi-desktop already runs on this session bus (${IDENTIFIER}); a new start would only hand over to it`);
  });
  const root = mkdtempSync(join(tmpdir(), 'korvi-desktop-e2e-'));
  const bin = join(root, 'bin');
  mkdirSync(bin);
  const log = join(root, 'opened.log');
  writeFileSync(join(bin, 'xdg-open'), browserStub(log));
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const dataDir = join(root, 'data', IDENTIFIER);

  // The app is the driver's child; it is found as the parent of the backend it started.
  const pids = () => {
    const pidfile = join(dataDir, 'korvi-api.pid');
    if (!existsSync(pidfile)) return null;
    const backend = Number(readFileSync(pidfile, 'utf8').trim());
    if (!processAlive(backend)) return { app: 0, backend };
    const stat = readFileSync(`/proc/${backend}/stat`, 'utf8');
    const app = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    return { app, backend };
  };

  let driver: Driver | undefined;
  let session: Session | undefined;
  // The driver's child, known from the start (the backend's pid file comes later, or never when
  // the backend did not start).
  const appPid = () => (driver ? (childrenNamed(driver.pid, 'korvi-desktop')[0] ?? 0) : 0);
  let launched = 0;
  const close = async () => {
    // The app stops its backend when it exits on SIGTERM; the driver alone would kill only the app.
    const found = pids();
    const app = found?.app || appPid() || launched;
    if (app && processAlive(app)) {
      process.kill(app, 'SIGTERM');
      await until('the app to exit', () => !processAlive(app)).catch(() => process.kill(app, 'SIGKILL'));
      await until('the app to end', () => !processAlive(app), 5_000).catch(() => undefined);
    }
    await session?.end().catch(() => undefined);
    await driver?.stop();
    if (found?.backend && processAlive(found.backend)) {
      process.kill(found.backend, 'SIGKILL');
      await until('the backend to end', () => !processAlive(found.backend), 5_000).catch(() => undefined);
    }
    rmSync(root, { recursive: true, force: true });
  };

  try {
    driver = await startDriver({
      KORVI_ALLOW_AUTOMATION: '1',
      HOME: join(root, 'home'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
      PATH: `${bin}:${process.env.PATH ?? ''}`,
      ...env,
    });
    session = await driver.session(binary);
    launched = appPid();
  } catch (err) {
    await close();
    throw err;
  }
  const started = { driver, session };
  return {
    root,
    dataDir,
    ...started,
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    pids,
    explain: async (err) => {
      const shown = await started.session
        .run<string>('return location.href + " | " + document.body.innerText.slice(0, 400)')
        .catch((e) => `(page unreadable: ${String(e)})`);
      const app = launched ? `the app (pid ${launched}) ${processAlive(launched) ? 'still runs' : 'has ended'}` : 'the app was not found';
      throw new Error(`${String(err)}\nthe window showed: ${shown}\n${app}\ndriver: ${started.driver.output.slice(-40).join('\n')}`);
    },
    close,
  };
}

/** Logs in from the sign-in screen; the browser stand-in creates the account. */
export async function signIn(app: DesktopApp): Promise<void> {
  await until('the sign-in screen', () => app.session.find('[data-testid="korvi-sign-in"]'), 30_000).catch(app.explain);
  await app.session.click('[data-testid="korvi-log-in"]');
  await until('the main screen', () => app.session.find('[data-testid="main-screen"]'), 30_000).catch(app.explain);
  // A new account meets the first-launch questions (usage statistics, then location): answer
  // "Don't share" and "Not now" as a user going straight on would.
  for (const dialog of ['usage-choice', 'location-ask']) {
    const later = `[data-testid="${dialog}"] .modal-actions button:nth-child(2)`;
    if (await until(`the ${dialog} question`, () => app.session.find(later), 10_000).catch(() => false)) await app.session.click(later);
  }
}

/** Calls a native command over the page's relay, as the page's own code does, and waits for its answer. */
export async function invokeNative(session: Session, cmd: string, args: Record<string, unknown> = {}): Promise<{ ok: boolean; value?: unknown; error?: unknown }> {
  const id = 800000 + Math.floor(Math.random() * 100000);
  await session.run(
    `const id = arguments[0];
    window.__nativeReplies = window.__nativeReplies || {};
    const onReply = (e) => {
      const msg = JSON.parse(e.detail);
      if (msg.id !== id) return;
      window.removeEventListener('korvi-reply', onReply);
      window.__nativeReplies[id] = msg.reply;
    };
    window.addEventListener('korvi-reply', onReply);
    window.dispatchEvent(new CustomEvent('korvi-invoke', { detail: JSON.stringify({ id, cmd: arguments[1], args: arguments[2] }) }));`,
    id,
    cmd,
    args,
  );
  // WebDriver hands back an unset value as null, which would end the wait at once.
  return until(`the answer to ${cmd}`, () => session.run<{ ok: boolean } | false>('return (window.__nativeReplies || {})[arguments[0]] || false', id));
}
