import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const copied = vi.hoisted(() => ({ ok: true }));
vi.mock('../../core/bridge', async (real) => ({ ...(await real<object>()), copyImage: vi.fn(async () => copied.ok) }));
const tracked = vi.hoisted(() => [] as unknown[]);
vi.mock('../../core/usage', async (real) => ({ ...(await real<object>()), track: (...args: unknown[]) => tracked.push(args) }));

import { fakeFetch, json } from '../../core/fakeFetch.testkit';
import { ImageResultCard } from './ImageCards';
import { CloudVideoEstimateCard } from './VideoEstimateCards';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  tracked.length = 0;
});

const images = { type: 'image_result', title: 'Cats', images: [{ file_id: 'f1', name: 'cat.png', storage_key: 'f1/cat.png' }, { file_id: 'f2', name: 'dog.png', storage_key: 'f2/dog.png' }] };

describe('an image result', () => {
  it.each([
    [true, 'Image copied.', [['reply.copied', { what: 'image' }]]],
    [false, "Couldn't copy the image.", []],
  ])('copying when the clipboard answers %s says so', async (ok, line, usage) => {
    copied.ok = ok;
    render(<ImageResultCard card={images} messageId="m1" index={0} />);
    fireEvent.click(screen.getByRole('button', { name: 'Copy image' }));
    expect(await screen.findByText(line)).toBeTruthy();
    expect(tracked).toEqual(usage);
  });

  it('asks first for an upscale, then starts it on Go ahead', async () => {
    const fetched = fakeFetch(json({}));
    render(<ImageResultCard card={images} messageId="m1" index={2} />);
    fireEvent.click(screen.getByRole('button', { name: 'Select dog.png' }));
    fireEvent.click(screen.getByRole('button', { name: '4K' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Go ahead' }));
    expect(await screen.findByText('Upscale to 4K: on its way.')).toBeTruthy();
    const sent = fetched.mock.calls.map(([, init]) => JSON.parse(String(init?.body)));
    expect(sent).toEqual([false, true].map((confirm) => ({ message_id: 'm1', card_index: 2, action: 'upscale_4k', file_id: 'f2', confirm })));
  });
});

describe('a cloud video estimate', () => {
  it('keeps following a queued job whose stop was refused, with the reply note', async () => {
    const fetched = fakeFetch(() => json({ stage: 'queued' }));
    fetched.mockImplementation(async (url: string) => (url.includes('/cancel') ? json({ stopped: false, note: 'Too late to stop it.' }) : json({ stage: 'queued' })));
    render(<CloudVideoEstimateCard card={{ source: 'cloud', title: 'Waves', status: 'started', task_id: 'v1' }} messageId="m1" index={0} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Stop' }));
    expect(await screen.findByText('Too late to stop it.')).toBeTruthy();
    expect(screen.getByText('Step 1 of 3: Queued.')).toBeTruthy();
    expect(fetched.mock.calls.some(([url]) => url.includes('/v1/videos/v1/stage'))).toBe(true);
  });
});

describe("a cloud video's stage poll", () => {
  // Over a minute: a job that is gone or a signed-out user is asked once; a failing backend is
  // asked less and less often (6, 10, 10 … s after failures) instead of every 3 s.
  it.each([
    [404, 1],
    [410, 1],
    [500, 7],
  ])('after a %i asks %i times in a minute', async (status, asks) => {
    vi.useFakeTimers();
    try {
      const fetched = fakeFetch(() => json({ detail: 'nope' }, status));
      render(<CloudVideoEstimateCard card={{ source: 'cloud', title: 'Waves', status: 'started', task_id: 'v1' }} messageId="m1" index={0} />);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(fetched.mock.calls.filter(([url]) => url.includes('/v1/videos/v1/stage')).length).toBe(asks);
    } finally {
      vi.useRealTimers();
    }
  });
});
