import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { ConfirmProvider } from '../../core/confirm';
import { PlatformCard } from './PlatformCard';
import { SocialPostApprovalCard } from './PostCards';
import { type PlatformView, type PostDraft, approveLabel, cutDescription, feeText, platformStatusLine, xCapToSend, youtubeFeatures } from './rules';

vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));
vi.mock('../../core/apiTable', () => ({
  api: {
    socialSelection: vi.fn(async () => ({})),
    socialXCap: vi.fn(async () => ({})),
    xSettings: vi.fn(async () => ({ enabled: true, usage: null })),
  },
}));

const m = vi.mocked(api);
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const draft = (platform: string, over: Partial<PostDraft> = {}): PostDraft => ({ platform, name: platform === 'x' ? 'X' : platform[0].toUpperCase() + platform.slice(1), ok: true, ...over });
const x = draft('x');
const instagram = draft('instagram');
const tiktok = draft('tiktok', { name: 'TikTok', action: 'draft' });
const linkedin = draft('linkedin', { name: 'LinkedIn', ok: false, problems: ["LinkedIn isn't connected yet."] });
const youtube = draft('youtube', { name: 'YouTube', publish_at: '2026-12-20T10:00:00Z' });

describe('what the approval button says', () => {
  it.each<[string, PostDraft[], string[], string | null, string | RegExp]>([
    ['three platforms, one of them drafts', [x, instagram, tiktok], ['x', 'instagram', 'tiktok'], null, 'Post to X, Instagram and TikTok drafts'],
    ['two platforms', [x, instagram], ['x', 'instagram'], null, 'Post to X and Instagram'],
    ['TikTok drafts alone', [tiktok], ['tiktok'], null, 'Send to TikTok drafts'],
    ['a scheduled YouTube upload', [youtube], ['youtube'], null, 'Upload and schedule on YouTube'],
    ['a YouTube upload', [{ ...youtube, publish_at: null }], ['youtube'], null, 'Upload to YouTube'],
    ['a schedule time over both', [youtube, x], ['youtube', 'x'], '2026-12-21T09:30:00Z', /^Schedule for /],
    ['only a draft that cannot be posted', [x, linkedin], ['linkedin'], null, 'Choose at least one'],
  ])('%s', (_name, drafts, selected, scheduleAt, label) => {
    expect(approveLabel(drafts, selected, scheduleAt)).toMatch(label);
  });

  it.each<[number | undefined, string | null]>([
    [0.015, '$0.015'],
    [0.099, '$0.099'],
    [0.1, '$0.10'],
    [1.5, '$1.50'],
    [0, null],
    [undefined, null],
  ])('a platform fee of %s reads %s', (price, text) => {
    expect(feeText(draft('x', { price }))).toBe(text);
  });

  it('cuts a long YouTube description at 240 characters', () => {
    expect(cutDescription('a'.repeat(241))).toBe(`${'a'.repeat(240)}…`);
    expect(cutDescription('a'.repeat(240))).toBe('a'.repeat(240));
  });
});

describe('the post approval card', () => {
  const card = (drafts: PostDraft[], selected: string[], onDecide = vi.fn(async () => {})) => {
    render(<SocialPostApprovalCard approvalId="a1" drafts={drafts} selected={selected} onDecide={onDecide} />);
    return onDecide;
  };

  it('sends only the chosen platforms whose draft can be posted', async () => {
    const onDecide = card([x, linkedin, tiktok], ['x', 'linkedin', 'tiktok']);
    fireEvent.click(screen.getByRole('button', { name: /Post to X and TikTok drafts/ }));
    await waitFor(() => expect(onDecide).toHaveBeenCalledWith('approved'));
    expect(m.socialSelection).toHaveBeenCalledWith('a1', ['x', 'tiktok'], []);
  });

  it('keeps a public tick only while its YouTube draft is chosen', async () => {
    const yt = { ...youtube, needs_public_tick: true };
    card([yt, x], ['youtube', 'x']);
    fireEvent.click(screen.getByRole('checkbox', { name: /make it Public/ }));
    fireEvent.click(screen.getByRole('button', { name: /Post to YouTube and X/ }));
    await waitFor(() => expect(m.socialSelection).toHaveBeenCalledWith('a1', ['youtube', 'x'], ['youtube']));
    cleanup();
    m.socialSelection.mockClear();
    card([yt, x], ['youtube', 'x']);
    fireEvent.click(screen.getByRole('checkbox', { name: /make it Public/ }));
    fireEvent.click(screen.getAllByRole('checkbox')[0]);
    fireEvent.click(screen.getByRole('button', { name: /Post to X/ }));
    await waitFor(() => expect(m.socialSelection).toHaveBeenCalledWith('a1', ['x'], []));
  });

  it('stays with the reason when the choice is refused, without deciding', async () => {
    m.socialSelection.mockRejectedValueOnce(new Error("409: X can't be posted."));
    const onDecide = card([x], ['x']);
    fireEvent.click(screen.getByRole('button', { name: /Post to X/ }));
    expect((await screen.findByRole('alert')).textContent).toBe("X can't be posted.");
    expect(onDecide).not.toHaveBeenCalled();
  });

  it('is off with nothing that can be posted', () => {
    card([linkedin], ['linkedin']);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: /Choose at least one/ }).disabled).toBe(true);
    expect(screen.getByRole<HTMLInputElement>('checkbox').checked).toBe(false);
  });
});

describe('social platform cards', () => {
  const view = (over: Partial<PlatformView>): PlatformView => ({ key: 'x', name: 'X', accounts: [], app_ready: true, ...over });
  const acct = (label: string, over = {}) => ({ id: label, label, status: 'connected', ...over });

  it.each<[string, PlatformView, string]>([
    ['two connected Pages', view({ key: 'facebook', accounts: [acct('A'), acct('B')] }), '2 pages'],
    ['two channels', view({ key: 'youtube', accounts: [acct('A'), acct('B')] }), '2 channels'],
    ['an Instagram account reached through Facebook', view({ key: 'instagram', accounts: [acct('@shop', { via: 'facebook' })] }), '@shop (via Facebook)'],
    ['no account yet', view({}), 'Not connected'],
    ['no developer app yet', view({ app_ready: false }), 'Coming soon'],
    ['an expired account', view({ accounts: [acct('@me', { status: 'expired' })] }), 'Reconnect needed'],
  ])('the pill for %s', (_name, v, line) => {
    expect(platformStatusLine(v)).toBe(line);
  });

  it.each<[string, string[], string | null]>([
    ['all ticked', [], 'read,upload,manage'],
    ['some ticked', ['upload'], 'read,manage'],
    ['none ticked', ['read', 'upload', 'manage'], null],
  ])('YouTube asks for what is ticked: %s', (_name, unticked, features) => {
    expect(youtubeFeatures(new Set(unticked))).toBe(features);
  });

  const platform = (v: PlatformView, onSignIn = vi.fn()) => {
    render(
      <ConfirmProvider>
        <PlatformCard view={v} waiting={false} onSignIn={onSignIn} reload={vi.fn()} onError={vi.fn()} />
      </ConfirmProvider>,
    );
    return onSignIn;
  };

  it('turns YouTube sign-in off and says why when every permission is unticked', () => {
    const features = { read: 'Look', upload: 'Upload videos', manage: 'Edit and reply' };
    const onSignIn = platform(view({ key: 'youtube', name: 'YouTube', features }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Upload videos/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Google' }));
    expect(onSignIn).toHaveBeenLastCalledWith('read,manage');
    fireEvent.click(screen.getByRole('checkbox', { name: /Look/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Edit and reply/ }));
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Sign in with Google' }).disabled).toBe(true);
    expect(screen.getByRole('note').textContent).toMatch(/^Tick at least one thing/);
  });

  it.each<[string, number | null]>([
    ['', null],
    ['1e999', null],
    ['5', null],
    ['600', 500],
    ['-2', 0],
    ['12', 12],
  ])('the X limit box turns "%s" into %s', (text, usd) => {
    expect(xCapToSend(text, 5)).toBe(usd);
  });

  it('sends a changed X limit once on blur, clamped, and nothing for an unchanged one', async () => {
    platform(view({ month_cap_usd: 5 }));
    const box = screen.getByRole<HTMLInputElement>('spinbutton', { name: 'Monthly X limit in dollars' });
    fireEvent.blur(box);
    fireEvent.change(box, { target: { value: '900' } });
    fireEvent.blur(box);
    await waitFor(() => expect(m.socialXCap).toHaveBeenCalledTimes(1));
    expect(m.socialXCap).toHaveBeenCalledWith(500);
    expect(box.value).toBe('500');
  });
});
