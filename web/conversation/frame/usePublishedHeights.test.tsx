import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dockOverhang, usePublishedHeights } from './usePublishedHeights';

function Screen() {
  usePublishedHeights();
  return <div className="composer" />;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('published heights', () => {
  it.each([
    [600, null, 0],
    [600, 560, 40],
    [600, 640, 0],
  ])('composer top %i, dock top %s: overhang %i', (composer, dock, overhang) => {
    expect(dockOverhang(composer, dock)).toBe(overhang);
  });

  it('sets the composer height on the root and removes it when the screen goes', () => {
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observe() {}
        disconnect() {}
      },
    );
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 700, height: 96.4 } as DOMRect);
    const { unmount } = render(<Screen />);
    const root = document.documentElement.style;
    expect([root.getPropertyValue('--composer-h'), root.getPropertyValue('--dock-overhang')]).toEqual(['96px', '0px']);
    unmount();
    expect(root.getPropertyValue('--composer-h')).toBe('');
  });
});
