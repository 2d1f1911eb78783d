import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PausedDialog, WelcomePanel, pausedApproval } from './ChatPanels';

afterEach(cleanup);

describe('welcome panel', () => {
  it('puts a suggestion in the composer', () => {
    const onPrompt = vi.fn();
    render(<WelcomePanel privateChat={false} onPrompt={onPrompt} />);
    expect(screen.getByRole('heading').textContent).toBe("Hi, I'm Korvi");
    fireEvent.click(screen.getByRole('button', { name: 'Draft an email' }));
    expect(onPrompt).toHaveBeenCalledWith('Draft a short, friendly email to ');
    expect(screen.queryByTestId('tour-chip')).toBeNull();
  });

  it('says a private chat is not kept', () => {
    render(<WelcomePanel privateChat onPrompt={vi.fn()} onTour={vi.fn()} />);
    expect(screen.getByRole('heading').textContent).toBe('Private chat');
    expect(screen.getByTestId('welcome-panel').textContent).toContain("Nothing here is saved or remembered. Close it and it's gone.");
    expect(screen.getByTestId('tour-chip')).toBeTruthy();
  });
});

describe('paused dialog', () => {
  it('appears only for an approval the user asked for with Escape', () => {
    expect(pausedApproval([{ id: 'a', action_type: 'send_email' }])).toBeNull();
    expect(pausedApproval([{ id: 'a' }, { id: 'b', action_type: 'user_interrupt' }])?.id).toBe('b');
  });

  it.each([
    [false, false],
    [true, true],
  ])('with a reply running %s its buttons are disabled %s', (replying, disabled) => {
    const onStop = vi.fn();
    const onResume = vi.fn();
    render(<PausedDialog approval={{ id: 'b' }} replying={replying} onStop={onStop} onResume={onResume} />);
    expect(screen.getByTestId('paused-dialog').textContent).toContain('You pressed Esc. Korvi paused mid-action on your screen.');
    const stop = screen.getByRole('button', { name: /Stop task/ }) as HTMLButtonElement;
    const resume = screen.getByRole('button', { name: /Resume task/ }) as HTMLButtonElement;
    expect([stop.disabled, resume.disabled]).toEqual([disabled, disabled]);
    fireEvent.click(resume);
    expect(onResume).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});
