import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeContext, fakeStream } from '../input/mic/fakeAudio.testkit';
import { fakeClock } from '../input/fakeClock.testkit';
import { memoryStorage } from '../input/memoryStorage.testkit';
import { voiceConnectionTracker, type VoiceEngineReport } from '../input';
import { MicDeviceStore, TalkSettingsStore } from '../settings';
import { registerVoiceTest } from './voiceTest';
import { VoicePanel, type VoicePanelDeps } from './VoicePanel';

afterEach(cleanup);

const device = (deviceId: string, label: string) => ({ deviceId, label, kind: 'audioinput' as MediaDeviceKind, groupId: '', toJSON: () => ({}) });

/** A panel on its own storage, a fake clock and a fake microphone whose level the test sets. */
function setup(stored: Record<string, string> = {}, over: Partial<VoicePanelDeps> = {}) {
  const storage = memoryStorage(stored);
  const clock = fakeClock();
  const audio = fakeContext();
  const { stream, track } = fakeStream();
  const labelled = { on: false };
  const getUserMedia = vi.fn(async () => {
    labelled.on = true;
    return stream;
  });
  const enumerateDevices = vi.fn(async () => [device('usb', labelled.on ? 'USB Mic' : ''), device('cam', labelled.on ? 'Webcam' : '')]);
  const settings = new TalkSettingsStore(storage);
  const mic = new MicDeviceStore(storage);
  const deps: VoicePanelDeps = {
    capture: { mediaDevices: { getUserMedia, enumerateDevices }, audioContext: () => audio.ctx, clock },
    settings,
    mic,
    readReport: async () => null,
    storage,
    ...over,
  };
  render(<VoicePanel deps={deps} />);
  const ui = {
    press: (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name })),
    advance: (ms: number) => act(() => clock.advance(ms)),
    settle: () => act(() => clock.advance(0)),
    stored: () => JSON.parse(storage.getItem('korvi-talk-settings') ?? 'null'),
  };
  return { storage, clock, audio, track, getUserMedia, settings, mic, ui };
}

const talkSettings = (fields: object) => ({ 'korvi-talk-settings': JSON.stringify(fields) });

describe('Talk mode rows', () => {
  it.each([
    ['hold mode offers the hold keys', { mode: 'hold', holdKey: 'F13' }, 'Hold to talk', 'Or press and hold the mic button.', null],
    ['hands-free before learning', { mode: 'hands_free' }, 'Hands-free', "Not learned yet: Korvi uses the room's own level.", 'Learn my voice level'],
    ['name first once learned', { mode: 'name_first', thresholdDb: -41.6 }, 'Say \u201cKorvi\u201d first', 'Learned: sounds quieter than -42 dB are ignored.', 'Learn again'],
  ])('%s', async (_name, record, checked, note, button) => {
    setup(talkSettings(record));
    expect((screen.getByRole('radio', { name: new RegExp(`^${checked}`) }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText(note, { exact: false })).toBeTruthy();
    if (button) {
      expect(screen.getByRole('button', { name: button })).toBeTruthy();
      expect(screen.queryByRole('combobox', { name: 'Hold this key' })).toBeNull();
    } else {
      expect((screen.getByRole('combobox', { name: 'Hold this key' }) as HTMLSelectElement).value).toBe('F13');
      expect(screen.queryByRole('button', { name: /^Learn/ })).toBeNull();
    }
  });

  it('saves the mode, the hold key and the speaking speed as they change', () => {
    const { ui, storage } = setup();
    fireEvent.click(screen.getByRole('radio', { name: /^Hold to talk/ }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Hold this key' }), { target: { value: 'Backquote' } });
    expect(ui.stored()).toMatchObject({ mode: 'hold', holdKey: 'Backquote' });
    expect(screen.getByRole('option', { name: '` (backtick)' })).toHaveProperty('selected', true);

    const slider = screen.getByRole('slider', { name: 'Speaking speed' });
    expect(screen.getByText('1.1x')).toBeTruthy();
    fireEvent.change(slider, { target: { value: '1.25' } });
    expect(storage.getItem('korvi-talk-speed')).toBe('1.25');
    expect(screen.getByText('1.25x')).toBeTruthy();
  });

  it('"Forget it" clears the learned level', () => {
    const { ui } = setup(talkSettings({ thresholdDb: -40 }));
    ui.press('Forget it');
    expect(ui.stored().thresholdDb).toBeNull();
    expect(screen.getByRole('button', { name: 'Learn my voice level' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Forget it' })).toBeNull();
  });
});

describe('learning the voice level', () => {
  it.each([
    ['a voice well above the room is learned', -30, -55, -42, 'Done. Korvi now ignores anything quieter than your voice (-42 dB; the room is about -55 dB).'],
    ['a voice barely above the room is not', -35, -40, null, 'Your voice was barely louder than the room. Move closer to the microphone and try again.'],
  ])('%s', async (_name, speechDb, roomDb, threshold, result) => {
    const { ui, audio, track } = setup();
    audio.setDb(speechDb);
    ui.press('Learn my voice level');
    await ui.advance(20);
    expect(screen.getByText('Talk normally for 5 seconds\u2026')).toBeTruthy();
    expect(screen.getByRole('meter', { name: 'Voice level' }).getAttribute('aria-valuenow')).toBe(String(speechDb));
    expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy();

    await ui.advance(4_980);
    expect(screen.getByText('Now stay quiet for 5 seconds\u2026')).toBeTruthy();
    audio.setDb(roomDb);
    await ui.advance(5_000);

    expect(screen.getByText(result)).toBeTruthy();
    expect(screen.queryByRole('meter')).toBeNull();
    expect(ui.stored()?.thresholdDb ?? null).toBe(threshold);
    expect(screen.getByRole('button', { name: threshold === null ? 'Learn my voice level' : 'Learn again' })).toBeTruthy();
    expect(track.stop).toHaveBeenCalled();
  });

  it('uses the chosen microphone and says how to allow it when it cannot open', async () => {
    const getUserMedia = vi.fn(() => Promise.reject(new Error('denied')));
    const { ui } = setup({ 'korvi-mic-device': 'usb' }, { capture: { mediaDevices: { getUserMedia }, audioContext: () => null } });
    ui.press('Learn my voice level');
    await act(async () => {});
    expect(getUserMedia).toHaveBeenCalledWith({ audio: expect.objectContaining({ deviceId: { exact: 'usb' } }) });
    expect(screen.getByText(/^Korvi couldn't open the microphone\./)).toBeTruthy();
  });

  it('switching to hold mode in the middle of a run lets go of the microphone without learning', async () => {
    const { ui, track, clock } = setup();
    ui.press('Learn my voice level');
    await ui.settle();
    fireEvent.click(screen.getByRole('radio', { name: /^Hold to talk/ }));
    expect(track.stop).toHaveBeenCalled();
    await ui.advance(10_000);
    expect(ui.stored().thresholdDb).toBeNull();
    expect(clock.pending()).toBe(0);
  });
});

describe('the microphone row', () => {
  it.each([
    [-75, 'Nothing is coming in.'],
    [-45, 'Quiet. Korvi may mishear you.'],
    [-20, 'Good. This level is fine for listening.'],
    [-3, 'Very loud. The sound may be distorting.'],
  ])('a loudest level of %i dB reads "%s"', async (db, verdict) => {
    const { ui, audio } = setup();
    expect(screen.getByText('Press \u201cCheck the microphone\u201d, then say a sentence.')).toBeTruthy();
    ui.press('Check the microphone');
    await ui.settle();
    audio.setDb(db);
    await ui.advance(80);
    audio.setDb(-90);
    await ui.advance(80);
    expect(screen.getByText(verdict, { exact: false })).toBeTruthy();
    expect(screen.getByRole('meter', { name: 'Microphone level' })).toBeTruthy();
  });

  it('lists the inputs again once a check has the microphone, and a new choice stops the check and forgets the verdict', async () => {
    const { ui, audio, track, mic } = setup();
    await ui.settle();
    const options = () => screen.getAllByRole('option').map((o) => o.textContent);
    expect(options()).toContain('Microphone 1');
    ui.press('Check the microphone');
    await ui.settle();
    expect(options()).toEqual(expect.arrayContaining(["This computer's default", 'USB Mic', 'Webcam']));
    audio.setDb(-20);
    await ui.advance(80);
    expect(screen.getByText('Good. This level is fine for listening.')).toBeTruthy();

    fireEvent.change(screen.getByRole('combobox', { name: 'Microphone' }), { target: { value: 'cam' } });
    expect(mic.read()).toBe('cam');
    expect(track.stop).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Check the microphone' })).toBeTruthy();
    expect(screen.getByText('Press \u201cCheck the microphone\u201d, then say a sentence.')).toBeTruthy();

    fireEvent.change(screen.getByRole('combobox', { name: 'Microphone' }), { target: { value: '' } });
    expect(mic.read()).toBeNull();
  });

  it('a microphone that cannot open reads as silent', async () => {
    const { ui } = setup({}, { capture: { mediaDevices: {}, audioContext: () => null } });
    ui.press('Check the microphone');
    await act(async () => {});
    expect(screen.getByText(/^Nothing is coming in\./)).toBeTruthy();
  });
});

describe('engines, drops and the voice test', () => {
  it('stays on "Checking…" without a report, and softens what a report says', async () => {
    setup();
    await act(async () => {});
    expect(screen.getByTestId('voice-engines').textContent).toBe('Checking which voice engines are in use\u2026');
    cleanup();

    const report: VoiceEngineReport = { listener: { engine: 'korvi' }, speaker: { ready: true, label: 'Modal voice' } };
    setup({}, { readReport: async () => report });
    await act(async () => {});
    const line = screen.getByTestId('voice-engines').textContent;
    expect(line).toContain("Listening: Korvi's own listening.");
    expect(line).toContain("Korvi's cloud voice");
    expect(line).not.toContain('Modal');
  });

  it('counts the connection drops of this session as they happen', () => {
    setup();
    expect(screen.getByTestId('voice-drops').textContent).toBe('No connection drops in this session.');
    act(() => voiceConnectionTracker().recordDrop('listener'));
    expect(screen.getByTestId('voice-drops').textContent).toBe('The voice connection dropped 1 time in this session.');
  });

  it('runs the registered voice test with a spinner, and explains when no screen can speak', async () => {
    setup();
    fireEvent.click(screen.getByRole('button', { name: 'Test voice' }));
    expect(await screen.findByText("Voice isn't ready in this window yet. Open a chat and try again.")).toBeTruthy();

    let answer: (text: string) => void = () => {};
    const unregister = registerVoiceTest(() => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Test voice' }));
    const button = screen.getByRole('button', { name: 'Test voice' });
    expect(button.hasAttribute('disabled')).toBe(true);
    expect(button.querySelector('.spin')).not.toBeNull();
    await act(async () => answer('You should be hearing Korvi now (the sound started after 1.2 s).'));
    expect(screen.getByText('You should be hearing Korvi now (the sound started after 1.2 s).')).toBeTruthy();
    expect(button.hasAttribute('disabled')).toBe(false);
    unregister();
  });
});
