import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../core/confirm';
import { SkillBulkSwitch } from './SkillBulkSwitch';

describe('bulk switch', () => {
  it('asks nothing when every skill is already off, and leaves locked skills alone', async () => {
    const apply = vi.fn(async () => ({}));
    const onDone = vi.fn();
    const rows = [
      { name: 'a', enabled: false },
      { name: 'locked', enabled: true, switchable: false },
    ];
    render(
      <ConfirmProvider>
        <SkillBulkSwitch rows={rows} apply={apply} onDone={onDone} />
      </ConfirmProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Uncheck all' }));
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Every skill is already off.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check all' }));
    await act(async () => {});
    expect(apply.mock.calls).toEqual([['a', true]]);
    expect(screen.getByText('Switched on 1 skill.')).toBeTruthy();
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});
