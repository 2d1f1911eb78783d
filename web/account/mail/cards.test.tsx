import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { statusError } from '../../core/apiErrors';
import { api } from '../../core/apiTable';
import { openLink } from '../../core/bridge';
import { DayActionsCard } from './DayCards';
import { DeliveriesCard, TrackingCard } from './LifeCards';
import { NewMailCard, StopAnnouncingCard } from './MailCards';
import { MailSettings } from './MailSettings';
import { MorningBriefSettings } from './MorningBriefSettings';

vi.mock('../../core/apiTable', () => ({
  api: {
    mailAnswer: vi.fn(),
    lifeRunActions: vi.fn(),
    lifeBrief: vi.fn(),
    saveLifeBrief: vi.fn(),
    lifeClearList: vi.fn(),
    mailSettings: vi.fn(),
    saveMailSettings: vi.fn(),
  },
}));
vi.mock('../../core/bridge', () => ({ openLink: vi.fn(async () => {}) }));

const mocked = api as unknown as Record<string, ReturnType<typeof vi.fn>>;
const settle = () => act(async () => {});
const refused = () => statusError(500, JSON.stringify({ detail: 'The mail service did not answer.' }));
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

beforeEach(() => Object.values(mocked).forEach((m) => m.mockReset()));
afterEach(cleanup);

describe('answering a mail announcement', () => {
  const spoken: unknown[] = [];
  const onSpeak = (e: Event) => spoken.push((e as CustomEvent).detail);
  beforeEach(() => {
    spoken.length = 0;
    window.addEventListener('korvi-speak-line', onSpeak);
  });
  afterEach(() => window.removeEventListener('korvi-speak-line', onSpeak));

  it('holds every button while the answer runs, then has its line spoken and reloads', async () => {
    let answer!: (v: unknown) => void;
    mocked.mailAnswer.mockReturnValue(new Promise((r) => (answer = r)));
    const onDone = vi.fn();
    render(<NewMailCard card={{ count: 2, announcement_id: 'm1' }} conversationId="c1" onDone={onDone} />);
    expect(screen.getByText('2 new emails')).toBeTruthy();
    fireEvent.click(button('Just who'));
    expect(button('…').disabled).toBe(true);
    expect(button('Tell me').disabled).toBe(true);
    expect(mocked.mailAnswer).toHaveBeenCalledWith('m1', 'c1', 'who', '');
    await act(async () => answer({ speak: "It's from Ann." }));
    expect(spoken).toEqual([{ text: "It's from Ann.", answer: 'who' }]);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(button('Just who').disabled).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['Turn off', 'stop'],
    ['Keep announcing', 'later'],
  ])('says so on the stop card when "%s" fails, and frees the card', async (label, word) => {
    mocked.mailAnswer.mockRejectedValue(refused());
    const onDone = vi.fn();
    render(<StopAnnouncingCard card={{ announcement_id: 'm1' }} conversationId="c1" onDone={onDone} />);
    fireEvent.click(button(label));
    await settle();
    expect(mocked.mailAnswer).toHaveBeenCalledWith('m1', 'c1', word, '');
    expect(screen.getByRole('alert').textContent).toBe('The mail service did not answer.');
    expect(spoken).toEqual([]);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(button('Turn off').disabled).toBe(false);
  });
});

describe('the day actions card', () => {
  const card = {
    card_id: 'day1',
    actions: [
      { id: 'pay', label: 'Pay the water bill', always: false },
      { id: 'reply', label: 'Reply to Ann', always: true },
    ],
  };

  it('starts with the actions that never send unasked ticked, and ends in "Done" and a reload', async () => {
    mocked.lifeRunActions.mockResolvedValue({});
    const onDone = vi.fn();
    render(<DayActionsCard card={card} conversationId="c1" onDone={onDone} />);
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([true, false]);
    fireEvent.click(boxes[1]);
    fireEvent.click(button('Do the ticked ones'));
    expect(screen.getByRole('status').textContent).toBe('Working…');
    await settle();
    expect(mocked.lifeRunActions).toHaveBeenCalledWith('day1', 'c1', ['pay', 'reply']);
    expect(screen.getByRole('status').textContent).toBe('Done — see below.');
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('after a failed run says so in one line and offers the buttons again', async () => {
    mocked.lifeRunActions.mockRejectedValue(refused());
    render(<DayActionsCard card={card} conversationId="c1" />);
    fireEvent.click(button('Not now'));
    await settle();
    expect(mocked.lifeRunActions).toHaveBeenCalledWith('day1', 'c1', []);
    expect(screen.getByRole('alert').textContent).toBe('The mail service did not answer.');
    expect(screen.queryByText('Done — see below.')).toBeNull();
    expect(button('Do the ticked ones').disabled).toBe(false);
    expect((screen.getAllByRole('checkbox')[0] as HTMLInputElement).disabled).toBe(false);
  });
});

describe('links from mail', () => {
  it.each([
    ['https://track.example.com/1Z9', true],
    ['http://track.example.com/1Z9', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['mailto:someone@example.com', false],
  ])('%s opens: %s', (url, opens) => {
    render(
      <>
        <DeliveriesCard card={{ items: [{ item: 'Boots', store: 'Shoe shop', status: 'shipped', tracking_url: url }] }} />
        <TrackingCard card={{ carrier: 'UPS', number: '1Z9', url }} />
      </>,
    );
    const buttons = [screen.queryByRole('button', { name: 'Track' }), screen.queryByRole('button', { name: 'Track on UPS’s site' })];
    buttons.forEach((b) => b && fireEvent.click(b));
    expect(buttons.map(Boolean)).toEqual([opens, opens]);
    expect(vi.mocked(openLink).mock.calls).toEqual(opens ? [[url], [url]] : []);
    vi.mocked(openLink).mockClear();
  });
});

describe('the morning brief settings', () => {
  it('goes back to the saved time and says so when a save fails', async () => {
    mocked.lifeBrief.mockResolvedValue({ settings: { enabled: true, time: '07:30' } });
    mocked.saveLifeBrief.mockRejectedValue(refused());
    render(<MorningBriefSettings />);
    await settle();
    const time = screen.getByLabelText('Brief time') as HTMLInputElement;
    fireEvent.change(time, { target: { value: '06:00' } });
    await settle();
    expect(mocked.saveLifeBrief).toHaveBeenCalledWith({ time: '06:00' });
    expect(time.value).toBe('07:30');
    expect(screen.getByRole('alert').textContent).toContain("Couldn't save the morning brief");
  });
});

describe('the email settings', () => {
  it('shows an account missing from the map as on, and saves the whole map when one is switched', async () => {
    mocked.mailSettings.mockResolvedValue({
      settings: { enabled: true, accounts: { work: false } },
      accounts: [
        { key: 'home', label: 'ann@example.com', kind: 'gmail' },
        { key: 'work', label: 'ann@work.example', kind: 'microsoft' },
      ],
    });
    mocked.saveMailSettings.mockResolvedValue({ settings: { enabled: true, accounts: { work: false, home: false } } });
    render(<MailSettings />);
    await settle();
    const home = screen.getByRole('switch', { name: 'Announce ann@example.com' });
    expect(home.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('switch', { name: 'Announce ann@work.example' }).getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText('Outlook')).toBeTruthy();
    fireEvent.click(home);
    await settle();
    expect(mocked.saveMailSettings).toHaveBeenCalledWith({ accounts: { work: false, home: false } });
    expect(home.getAttribute('aria-checked')).toBe('false');
  });
});
