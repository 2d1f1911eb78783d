import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EngineState } from '../core/bridge';
import { CONNECTION_TEXTS, ConnectionBanner, ENGINE_CHECK_MS } from './ConnectionBanner';

// The shell as the banner sees it: what it says about the engine, and the fresh start it is asked for.
const shell = vi.hoisted(() => ({
  state: 'running' as EngineState | null,
  restarts: 0,
}));
vi.mock('../core/bridge', () => ({
  engineState: async () => shell.state,
  restartEngine: async () => {
    if (shell.state === null) return false;
    shell.restarts += 1;
    shell.state = 'restarting';
    return true;
  },
}));

const ui = {
  show: (props: { starting?: boolean; online: boolean }, retry = vi.fn()) => {
    const view = render(<ConnectionBanner starting={props.starting ?? false} online={props.online} retry={retry} />);
    return { retry, rerender: (online: boolean) => view.rerender(<ConnectionBanner starting={false} online={online} retry={retry} />) };
  },
  button: (name: string) => screen.queryByRole('button', { name: new RegExp(name) }),
  text: () => screen.queryByRole('status')?.textContent ?? null,
  tick: () => act(async () => void (await vi.advanceTimersByTimeAsync(ENGINE_CHECK_MS))),
};

beforeEach(() => {
  vi.useFakeTimers();
  shell.state = 'running';
  shell.restarts = 0;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the connection banner', () => {
  it('says Korvi is starting while it starts, and nothing once online', async () => {
    ui.show({ starting: true, online: false });
    expect(ui.text()).toBe(CONNECTION_TEXTS.starting);
    cleanup();
    ui.show({ online: true });
    await ui.tick();
    expect(ui.text()).toBeNull();
  });

  it.each<[EngineState | null]>([['running'], ['restarting'], [null]])(
    'while the shell is still starting the engine (%s), promises a reconnect and retries on Retry',
    async (state) => {
      shell.state = state;
      const { retry } = ui.show({ online: false });
      await ui.tick();
      expect(ui.text()).toContain(CONNECTION_TEXTS.reconnects.trim());
      expect(ui.button(CONNECTION_TEXTS.restart)).toBeNull();
      fireEvent.click(ui.button(CONNECTION_TEXTS.retry)!);
      expect(retry).toHaveBeenCalledTimes(1);
    },
  );

  it('offers Restart Korvi once the shell gave up, starts a fresh engine, then clears when it is back', async () => {
    const { retry, rerender } = ui.show({ online: false });
    await ui.tick();
    expect(ui.button(CONNECTION_TEXTS.restart)).toBeNull();

    shell.state = 'stopped';
    await ui.tick();
    expect(ui.text()).toContain(CONNECTION_TEXTS.stopped.trim());
    expect(ui.text()).not.toContain('reconnects on its own');
    await act(async () => void fireEvent.click(ui.button(CONNECTION_TEXTS.restart)!));
    expect(shell.restarts).toBe(1);
    expect(retry).toHaveBeenCalledTimes(1);
    // The engine is starting again: the line goes back to waiting for it.
    expect(ui.button(CONNECTION_TEXTS.restart)).toBeNull();
    expect(ui.button(CONNECTION_TEXTS.retry)).not.toBeNull();

    rerender(true);
    expect(ui.text()).toBeNull();
  });
});
