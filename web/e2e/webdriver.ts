// A small W3C WebDriver client for the real window: WebKitWebDriver starts korvi-desktop with
// automation allowed, and the session drives the main window's own web view over HTTP.

import { type ChildProcess, spawn } from 'node:child_process';
import { freePort, until } from './harness';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const DRIVER = process.env.KORVI_WEBDRIVER ?? 'WebKitWebDriver';

export interface Driver {
  output: string[];
  /** The driver's own process; the app it starts is its child. */
  pid: number;
  /** Starts the app through the driver and opens a session on its main window. */
  session(binary: string, args?: string[]): Promise<Session>;
  stop(): Promise<void>;
}

export interface Session {
  /** Runs `script` (a function body) in the page and returns its value. */
  run<T>(script: string, ...args: unknown[]): Promise<T>;
  /** The element's id, or undefined while there is none. */
  find(css: string): Promise<string | undefined>;
  click(css: string): Promise<void>;
  type(css: string, text: string): Promise<void>;
  refresh(): Promise<void>;
  /** Sets the window's outer size. */
  resize(width: number, height: number): Promise<void>;
  /** The window's content as PNG. */
  screenshot(): Promise<Buffer>;
  end(): Promise<void>;
}

async function call(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = (await res.json()) as { value?: { error?: string; message?: string } };
  if (!res.ok) throw new Error(`${method} ${path}: ${reply.value?.error ?? res.status} ${reply.value?.message ?? ''}`);
  return reply.value;
}

/** Starts the driver on a free port; the app it launches inherits `env`. */
export async function startDriver(env: Record<string, string>): Promise<Driver> {
  const port = await freePort();
  const output: string[] = [];
  const child: ChildProcess = spawn(DRIVER, [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.once('error', (err) => output.push(`could not start ${DRIVER}: ${err.message}`));
  const keep = (chunk: Buffer) => output.push(...chunk.toString().split('\n').filter(Boolean));
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  const base = `http://127.0.0.1:${port}`;
  await until('WebDriver to answer /status', async () => {
    if (child.exitCode !== null || output.some((l) => l.startsWith('could not start'))) throw new Error(output.join(' | '));
    return (await fetch(`${base}/status`)).ok;
  });

  const session = async (binary: string, args: string[] = []): Promise<Session> => {
    const created = (await call(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    })) as { sessionId: string };
    const at = `/session/${created.sessionId}`;
    const find = async (css: string) => {
      try {
        const el = (await call(base, 'POST', `${at}/element`, { using: 'css selector', value: css })) as Record<string, string>;
        return el[ELEMENT];
      } catch (err) {
        if (String(err).includes('no such element')) return undefined;
        throw err;
      }
    };
    const element = async (css: string) => until(`an element ${css}`, () => find(css));
    return {
      run: async <T>(script: string, ...args: unknown[]) => (await call(base, 'POST', `${at}/execute/sync`, { script, args })) as T,
      find,
      click: async (css) => void (await call(base, 'POST', `${at}/element/${await element(css)}/click`, {})),
      type: async (css, text) => void (await call(base, 'POST', `${at}/element/${await element(css)}/value`, { text })),
      refresh: async () => void (await call(base, 'POST', `${at}/refresh`, {})),
      resize: async (width, height) => void (await call(base, 'POST', `${at}/window/rect`, { width, height })),
      screenshot: async () => Buffer.from((await call(base, 'GET', `${at}/screenshot`)) as string, 'base64'),
      end: async () => void (await call(base, 'DELETE', at)),
    };
  };

  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((done) => child.once('exit', done));
    child.kill('SIGTERM');
    await gone;
  };
  return { output, pid: child.pid ?? 0, session, stop };
}

/** The WebDriver key for Enter, to be put in typed text. */
export const ENTER = '\uE007';
