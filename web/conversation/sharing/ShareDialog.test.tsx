import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { track } from '../../core/usage';
import { ShareDialog } from './ShareDialog';

vi.mock('../../core/apiTable', () => ({ api: { shareChatCheck: vi.fn(), shareChat: vi.fn() } }));
// The real queue would start its page-wide flush timer, which outlives the test and fires at the
// mocked api; the dialog's part is only to report the share.
vi.mock('../../core/usage', async (original) => ({ ...(await original<typeof import('../../core/usage')>()), track: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const check = {
  private: false,
  messages: [
    { id: 'm1', role: 'user', text: 'Mail me at ana@example.com', images: 0, findings: [{ text: 'ana@example.com', kind: 'email address' }], sources: [] },
    { id: 'm2', role: 'assistant', text: 'Sure', images: 2, findings: [], sources: [] },
  ],
};

describe('the share dialog', () => {
  it('asks to share anyway while a flagged message is kept, and sends the choice', async () => {
    vi.mocked(api.shareChatCheck).mockResolvedValue(check as never);
    vi.mocked(api.shareChat).mockResolvedValue({ url: 'https://k.test/s/abcdefgh', expires_at: null, messages: 1 } as never);
    render(<ShareDialog chatId="c1" onClose={() => {}} />);
    await screen.findByText('2 of 2 messages');
    expect(screen.getByText('Contains email address: ana@example.com')).toBeTruthy();
    expect(screen.getByText(/^1 of the messages you kept has personal details/)).toBeTruthy();
    expect(screen.getByText('Without this they show as “Image not shared”')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Share this message from you' }));
    expect(screen.queryByText(/of the messages you kept/)).toBeNull();
    expect(screen.queryByText('Contains email address: ana@example.com')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Share this message from you' }));
    fireEvent.click(screen.getByRole('button', { name: 'Share anyway' }));
    await waitFor(() => expect(api.shareChat).toHaveBeenCalledTimes(1));
    expect(vi.mocked(api.shareChat).mock.calls[0][1]).toEqual({
      message_ids: ['m1', 'm2'],
      include_images: false,
      show_name: false,
      expires_days: null,
      confirmed: true,
    });
    await screen.findByText("Doesn't expire · 1 message");
    expect(track).toHaveBeenCalledWith('chat.shared', { what: 'link' });
  });

  it.each([
    [{ private: true, message: 'Private here.', messages: [] }, 'Private here.'],
    [{ private: true, messages: [] }, "Private chats can't be shared by a link: nothing from them ever leaves this computer that way. The share sheet still works."],
  ])('shows the private answer %j and only Close', async (reply, text) => {
    vi.mocked(api.shareChatCheck).mockResolvedValue(reply as never);
    render(<ShareDialog chatId="c1" onClose={() => {}} />);
    await screen.findByText(text);
    // The header's close and the answer's Close are all there is to press.
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual(['Close', 'Close']);
  });

  it('asks nothing for a chat the screen knows is private', () => {
    render(<ShareDialog chatId="c1" privateReason="No links from private chats." onClose={() => {}} />);
    expect(screen.getByText('No links from private chats.')).toBeTruthy();
    expect(api.shareChatCheck).not.toHaveBeenCalled();
  });
});
