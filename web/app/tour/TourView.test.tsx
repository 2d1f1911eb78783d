import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cardPlace } from './placement';
import { TourController, type TourHost } from './TourController';
import { TourView } from './TourView';

const host = (): TourHost => ({
  voiceReplies: () => true,
  setVoiceReplies: vi.fn(),
  speak: vi.fn(),
  stopSpeaking: vi.fn(),
  openSettingsTab: vi.fn(),
  closeSettings: vi.fn(),
  online: () => true,
  track: vi.fn(),
});

/** The first step's target, the chat box, with a box on screen. */
function chatBox(box = { top: 600, left: 300, width: 500, height: 80 }) {
  const el = document.createElement('form');
  el.dataset.tour = 'chat-box';
  el.getBoundingClientRect = () => ({ ...box, bottom: box.top + box.height, right: box.left + box.width, x: box.left, y: box.top, toJSON: () => box });
  document.body.append(el);
  return el;
}

function shownTour() {
  const c = new TourController(host(), { homeConnected: false, platform: 'linux' });
  c.start();
  render(<TourView controller={c} />);
  return c;
}

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(window, { innerWidth: 1200, innerHeight: 800 });
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('the card beside its target', () => {
  it.each([
    ['below a target with room under it', { top: 100, left: 300, width: 200, height: 40 }, { top: 154, left: 300, above: false }],
    ['above a target near the bottom', { top: 600, left: 300, width: 500, height: 80 }, { top: 586, left: 300, above: true }],
    ['kept inside the window on the right', { top: 100, left: 1100, width: 80, height: 40 }, { top: 154, left: 808, above: false }],
    ['kept inside the window on the left and top', { top: 5, left: -40, width: 80, height: 790 }, { top: 12, left: 12, above: true }],
  ])('%s', (_name, box, place) => {
    expect(cardPlace(box, { width: 1200, height: 800 })).toEqual(place);
  });
});

describe('the tour overlay', () => {
  it('rings a target that is there, with the card above it', () => {
    chatBox();
    shownTour();
    expect(screen.getByTestId('tour-ring').style).toMatchObject({ top: '594px', left: '294px', width: '512px', height: '92px' });
    expect(screen.getByTestId('tour-card').className).toBe('tour-card above');
    expect(screen.getByTestId('tour-progress').textContent).toBe('Step 1 of 13');
  });

  it('centres the card when the target never comes, and rings it once it shows up later', () => {
    shownTour();
    act(() => void vi.advanceTimersByTime(20 * 50));
    expect(screen.queryByTestId('tour-ring')).toBeNull();
    expect(screen.getByTestId('tour-card').className).toBe('tour-card centered');
    chatBox();
    act(() => void vi.advanceTimersByTime(400));
    expect(screen.getByTestId('tour-ring')).toBeTruthy();
  });

  it('quits on Escape before the screen hears it', () => {
    const c = shownTour();
    const screenHeard = vi.fn();
    window.addEventListener('keydown', screenHeard);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    window.removeEventListener('keydown', screenHeard);
    expect(c.finished).toBe(true);
    expect(screenHeard).not.toHaveBeenCalled();
  });
});
