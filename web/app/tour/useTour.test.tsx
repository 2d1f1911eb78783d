import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { TOUR_TEXT } from './steps';
import { type TourScreen, useTour } from './useTour';

vi.mock('../../core/apiTable', () => ({ api: { tourContext: vi.fn() } }));
vi.mock('../../core/usage', () => ({ track: vi.fn() }));

const screenOf = (replying = false): TourScreen => ({
  voiceReplies: () => true,
  setVoiceReplies: vi.fn(),
  speak: vi.fn(),
  stopSpeaking: vi.fn(),
  settingsOpen: () => false,
  openSettings: vi.fn(),
  closeSettings: vi.fn(),
  showChat: vi.fn(),
  replying,
});

let tour!: ReturnType<typeof useTour>;
function MainScreen(props: TourScreen) {
  tour = useTour(props);
  return <>{tour.view}</>;
}

const offer = (text: string, over: { retry?: boolean; attached?: boolean; replying?: boolean } = {}) =>
  tour.offer({ text, retry: false, attached: false, replying: false, ...over });

/** A text sent while the screen is drawn, as the composer would. */
function say(text: string): boolean {
  let taken = false;
  act(() => void (taken = offer(text)));
  return taken;
}

async function started(context: () => Promise<unknown>, s = screenOf()) {
  vi.mocked(api.tourContext).mockImplementation(context);
  const view = render(<MainScreen {...s} />);
  let taken = false;
  await act(async () => void (taken = offer('Give me the tour')));
  return { taken, view, s };
}

afterEach(cleanup);

describe('starting the tour from the send path', () => {
  it.each([
    ['a connected home platform', async () => ({ home_connected: true }), 'Step 1 of 14'],
    ['no home platform', async () => ({ home_connected: false }), 'Step 1 of 13'],
    ['a failed context call', async () => Promise.reject(new Error('500: boom')), 'Step 1 of 13'],
  ])('with %s', async (_name, context, progress) => {
    const { taken } = await started(context);
    expect(taken).toBe(true);
    expect(screen.getByTestId('tour-progress').textContent).toBe(progress);
  });

  it('brings the chat screen back first, so its steps point at what is on screen', async () => {
    const s = screenOf();
    let layerWhenShown: boolean | null = null;
    vi.mocked(s.showChat).mockImplementation(() => void (layerWhenShown = screen.queryByTestId('tour-layer') !== null));
    await started(async () => ({}), s);
    expect(s.showChat).toHaveBeenCalledTimes(1);
    expect(layerWhenShown).toBe(false);
    expect(screen.getByTestId('tour-progress').textContent).toBe('Step 1 of 13');
  });

  it.each([
    ['while a reply runs', { replying: true }],
    ['as a retry', { retry: true }],
    ['with a file attached', { attached: true }],
  ])('is not asked for %s', (_name, over) => {
    render(<MainScreen {...screenOf()} />);
    expect(offer('give me the tour', over)).toBe(false);
    expect(screen.queryByTestId('tour-layer')).toBeNull();
  });
});

describe('what the user says while the tour runs', () => {
  it('a command is taken; a question is sent, and once its reply has been written the tour asks to go on', async () => {
    const { view, s } = await started(async () => ({}));
    expect(say('next')).toBe(true);
    expect(screen.getByTestId('tour-progress').textContent).toBe('Step 2 of 13');
    expect(say('what does auto pick?')).toBe(false);
    view.rerender(<MainScreen {...s} replying />);
    expect(s.speak).not.toHaveBeenCalledWith(TOUR_TEXT.keepGoing);
    view.rerender(<MainScreen {...s} replying={false} />);
    expect(s.speak).toHaveBeenCalledWith(TOUR_TEXT.keepGoing);
    expect(say('stop')).toBe(true);
    expect(screen.queryByTestId('tour-layer')).toBeNull();
  });
});
