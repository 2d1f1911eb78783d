import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const snapshot = vi.hoisted(() => ({ render: vi.fn() }));
vi.mock('../cache/snapshot', () => ({
  cachedReadSnapshot: () => undefined,
  renderReadSnapshot: snapshot.render,
}));
vi.mock('../client/TraderApiClient', () => ({
  TraderApiClient: { setup: () => Promise.resolve({ symbol: 'ETH' }) },
}));

import AlertThumb from './AlertThumb';

afterEach(cleanup);

describe("the bell's chart beside a trading entry", () => {
  it('shows the drawn chart once it is ready', async () => {
    snapshot.render.mockResolvedValueOnce('data:image/png;base64,AA==');
    const { container } = render(<AlertThumb data={{ setup_id: 's1' }} />);
    expect(container.querySelector('.alert-thumb.empty')).not.toBeNull();
    await waitFor(() => expect(container.querySelector('img.alert-thumb')?.getAttribute('src')).toBe('data:image/png;base64,AA=='));
  });

  it('leaves no empty box when the chart cannot be drawn', async () => {
    snapshot.render.mockRejectedValueOnce(new Error('no data'));
    const { container } = render(<AlertThumb data={{ setup_id: 's2' }} />);
    await waitFor(() => expect(container.querySelector('.alert-thumb')).toBeNull());
  });
});
