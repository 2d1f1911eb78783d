import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ResizeHandle } from '../../core/ui';
import { PANEL_SIZES_KEY } from './layout';
import { useLayout } from './useLayout';

function Frame() {
  const frame = useLayout('chat-1', false);
  return frame.sidebarHandle ? <ResizeHandle {...frame.sidebarHandle} /> : null;
}

beforeEach(() => {
  localStorage.clear();
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
});
afterEach(cleanup);

describe('resizing the sidebar', () => {
  it('keeps a keyboard resize for the next visit', () => {
    render(<Frame />);
    const handle = screen.getByRole('separator', { name: 'Resize the sidebar' });
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(JSON.parse(localStorage.getItem(PANEL_SIZES_KEY) ?? '{}').sidebar).toBe(272 + 32);
  });
});
