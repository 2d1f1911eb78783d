import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../input/memoryStorage.testkit';
import { noticeDue } from '../settings';
import { TalkNoticeDialog } from './NoticeDialog';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show() {
  const storage = memoryStorage({ 'korvi-talk-notice-version': '4' });
  const onAccept = vi.fn();
  const onClose = vi.fn();
  render(<TalkNoticeDialog onAccept={onAccept} onClose={onClose} storage={storage} />);
  return { storage, onAccept, onClose, dialog: screen.getByRole('dialog', { name: 'Talking to Korvi' }) };
}

describe('the notice before talking', () => {
  it('shows the notice with "I understand" focused', () => {
    const { dialog } = show();
    expect(dialog.textContent).toContain('BEFORE YOU TALK');
    expect(dialog.textContent).toContain(
      "You're talking to an AI. Inworld turns your voice into text and makes Korvi's spoken replies. Conversations may be recorded and shared with them and their providers. Don't say card numbers, government ID numbers or health details out loud.",
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'I understand' }));
  });

  it.each([
    ['"I understand"', () => fireEvent.click(screen.getByRole('button', { name: 'I understand' })), true],
    ['"Not now"', () => fireEvent.click(screen.getByRole('button', { name: 'Not now' })), false],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' }), false],
    ['a press beside the dialog', () => fireEvent.mouseDown(document.querySelector('.modal-backdrop')!), false],
  ])('%s answers once, even when repeated', (_name, answer, accepted) => {
    const { storage, onAccept, onClose } = show();
    answer();
    answer();
    expect(onAccept).toHaveBeenCalledTimes(accepted ? 1 : 0);
    expect(onClose).toHaveBeenCalledTimes(accepted ? 0 : 1);
    expect(noticeDue(storage)).toBe(!accepted);
  });

  it('"Learn more" opens the privacy page outside the app', () => {
    show();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const link = screen.getByRole('link', { name: 'Learn more about voice and privacy (opens the Privacy page)' });
    fireEvent.click(link);
    expect(open).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\/[^/]+\/privacy$/), '_blank', 'noopener,noreferrer');
  });
});
