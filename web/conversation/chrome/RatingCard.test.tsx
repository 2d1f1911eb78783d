import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RatingCard, aboutLine } from './RatingCard';

afterEach(cleanup);

function setup(failed = false) {
  const props = { failed, onAnswer: vi.fn(), onDismiss: vi.fn(), onClose: vi.fn() };
  render(<RatingCard title="Tunnel history" {...props} />);
  return props;
}

describe('the rating card', () => {
  it('sends the thumb at once, then the reasons and the trimmed comment, then thanks', () => {
    const p = setup();
    expect(screen.getByText('About “Tunnel history”')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Thumbs down: this conversation did not go well' }));
    expect(p.onAnswer).toHaveBeenLastCalledWith({ rating: 'down', reasons: [], comment: '' });
    const send = screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '   ' } });
    expect(send.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Too slow' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '  Took ages ' } });
    fireEvent.click(send);
    expect(p.onAnswer).toHaveBeenLastCalledWith({ rating: 'down', reasons: ['slow'], comment: 'Took ages' });
    expect(screen.getByRole('status').textContent).toBe('Thanks, that helps.');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(p.onClose).toHaveBeenCalled();
  });

  it('sends no reasons with a thumbs-up and needs a comment for a second send', () => {
    const p = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Thumbs up: this conversation went well' }));
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Great' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(p.onAnswer).toHaveBeenLastCalledWith({ rating: 'up', reasons: [], comment: 'Great' });
  });

  it('dismisses with Not now and shows a send that failed twice', () => {
    const p = setup(true);
    expect(screen.getByRole('alert').textContent).toBe("Couldn't send that. Thanks anyway.");
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(p.onDismiss).toHaveBeenCalled();
  });

  it.each([
    ['Short', 'About “Short”'],
    ['x'.repeat(60), `About “${'x'.repeat(60)}”`],
    ['y'.repeat(61), `About “${'y'.repeat(57)}…”`],
  ])('title %s', (title, line) => expect(aboutLine(title)).toBe(line));
});
