import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChevronToggle } from './ChevronToggle';

afterEach(cleanup);

describe('ChevronToggle', () => {
  it.each([
    [true, 'Expand Home', 'false'],
    [false, 'Collapse Home', 'true'],
  ])('collapsed %s reads %s', (collapsed, name, expanded) => {
    const onToggle = vi.fn();
    render(
      <ChevronToggle collapsed={collapsed} onToggle={onToggle} label="Home">
        Home
      </ChevronToggle>,
    );
    const button = screen.getByRole('button', { name });
    expect(button.getAttribute('aria-expanded')).toBe(expanded);
    expect(button.className).toBe('ws-chevron with-title');
    fireEvent.click(button);
    expect(onToggle).toHaveBeenCalledOnce();
  });
});
