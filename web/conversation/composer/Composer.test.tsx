import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Profiler, createRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../core/apiTable';
import { clipboardFiles } from '../../core/bridge';
import { Composer } from './Composer';
import { DraftStore, WithDraft } from './draftStore';
import { NOTICE_AT_SIGNIN_KEY } from './consent';

vi.mock('../../core/apiTable', () => ({
  api: { aiConsent: vi.fn(), aiConsentAccept: vi.fn(), plusMenu: vi.fn(), setPlus: vi.fn() },
}));
vi.mock('../../core/bridge', () => ({ clipboardFiles: vi.fn(async () => []), openLink: vi.fn() }));

const onAttach = vi.fn();

/** What every composer here is given besides its text. */
const composerProps = () => ({
  onSend: () => {},
  onStop: () => {},
  replyRunning: false,
  uploadLine: '',
  attachments: [],
  onAttach,
  onRemoveAttachment: () => {},
  conversation: { id: 'c1' },
  inputRef: createRef<HTMLTextAreaElement>(),
  registerChoicesSettled: () => {},
});

function Harness({ cloudMode = false }: { cloudMode?: boolean }) {
  const [draft] = useState(() => new DraftStore());
  return (
    <>
      <input aria-label="Elsewhere" />
      <Composer draft={draft} {...composerProps()} cloudMode={cloudMode} />
    </>
  );
}

/** A window paste with the given pasteboard content; answers whether the page took it over. */
function paste(content: { text?: string; files?: File[]; items?: File[] }): boolean {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  const items = (content.items ?? []).map((f) => ({ kind: 'file', type: f.type, getAsFile: () => f }));
  Object.defineProperty(event, 'clipboardData', {
    value: { files: content.files ?? [], items, getData: (type: string) => (type === 'text/plain' ? (content.text ?? '') : '') },
  });
  act(() => void window.dispatchEvent(event));
  return event.defaultPrevented;
}

function drag(type: 'dragenter' | 'dragleave' | 'drop', files: File[] = []) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types: ['Files'], files } });
  act(() => void window.dispatchEvent(event));
}

const box = () => screen.getByLabelText('Message') as HTMLTextAreaElement;
const attachedNames = () => onAttach.mock.calls.flatMap(([files]) => (files as File[]).map((f) => f.name));

describe('composer paste and drop', () => {
  beforeEach(() => {
    onAttach.mockReset();
    vi.mocked(clipboardFiles).mockResolvedValue([]);
  });
  afterEach(cleanup);

  it.each([
    ['pasted files are attached', { files: [new File(['x'], 'shot.png')] }, ['shot.png']],
    ['2,001 characters become a pasted text file', { text: 'x'.repeat(2001) }, ['Pasted text.txt']],
    ['a 31-line text becomes a pasted text file', { text: Array(31).fill('line').join('\n') }, ['Pasted text.txt']],
  ])('%s', (_name, content, names) => {
    render(<Harness />);
    expect(paste(content)).toBe(true);
    expect(attachedNames()).toEqual(names);
  });

  it('attaches the files copied in the file manager when the paste is only their name', async () => {
    vi.mocked(clipboardFiles).mockResolvedValue([new File(['%PDF'], 'report.pdf', { type: 'application/pdf' })]);
    render(<Harness />);
    expect(paste({ text: 'report.pdf' })).toBe(true);
    await act(async () => {});
    expect(attachedNames()).toEqual(['report.pdf']);
    expect(box().value).toBe('');
  });

  it('attaches a screenshot that the paste carries only among its items', () => {
    render(<Harness />);
    expect(paste({ items: [new File(['png'], 'image.png', { type: 'image/png' })] })).toBe(true);
    expect(attachedNames()).toEqual(['image.png']);
  });

  it('attaches a screenshot read from the clipboard when the paste itself carries nothing', async () => {
    const shot = new Blob(['png'], { type: 'image/png' });
    const read = vi.fn(async () => [{ types: ['image/png'], getType: async () => shot }]);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { read } });
    render(<Harness />);
    expect(paste({})).toBe(true);
    await act(async () => {});
    expect(attachedNames()).toEqual(['Pasted.png']);
    Reflect.deleteProperty(navigator, 'clipboard');
  });

  it('inserts the name as text when the pasteboard holds no files', async () => {
    render(<Harness />);
    paste({ text: 'report.pdf' });
    await act(async () => {});
    expect(onAttach).not.toHaveBeenCalled();
    expect(box().value).toBe('report.pdf');
  });

  it('leaves short text to the box when it has focus, and to other fields when they have it', () => {
    render(<Harness />);
    box().focus();
    expect(paste({ text: 'hello' })).toBe(false);
    screen.getByLabelText('Elsewhere').focus();
    expect(paste({ text: 'x'.repeat(5000) })).toBe(false);
    expect(onAttach).not.toHaveBeenCalled();
  });

  it('puts short text pasted elsewhere on the page at the end of the box', () => {
    render(<Harness />);
    fireEvent.change(box(), { target: { value: 'Hi ' } });
    (document.activeElement as HTMLElement | null)?.blur();
    expect(paste({ text: 'there' })).toBe(true);
    expect(box().value).toBe('Hi there');
  });

  it('covers the chat while files are dragged over it and attaches what is dropped', () => {
    render(<Harness />);
    drag('dragenter');
    drag('dragenter');
    drag('dragleave');
    expect(screen.getByTestId('drop-overlay').textContent).toBe('Drop files to attach them');
    drag('dragleave');
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
    drag('dragenter');
    drag('drop', [new File(['a'], 'a.txt'), new File(['b'], 'b.txt')]);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
    expect(attachedNames()).toEqual(['a.txt', 'b.txt']);
  });
});

describe('AI-services notice line', () => {
  beforeEach(() => {
    vi.mocked(api.aiConsentAccept).mockReset().mockResolvedValue({});
    vi.mocked(api.aiConsent).mockReset();
  });
  afterEach(cleanup);

  it.each([
    ['accepts the version seen at sign-in without showing it', '2', 2, [2], false],
    ['shows a newer version than the one seen at sign-in', '2', 3, [], true],
    ['shows the notice when it was not seen at sign-in', null, 2, [], true],
  ])('%s', async (_name, seen, version, accepted, shown) => {
    if (seen) window.localStorage.setItem(NOTICE_AT_SIGNIN_KEY, seen);
    vi.mocked(api.aiConsent).mockResolvedValue({ version, needed: true });
    render(<Harness cloudMode />);
    await act(async () => {});
    expect(vi.mocked(api.aiConsentAccept).mock.calls.map(([v]) => v)).toEqual(accepted);
    expect(screen.queryByTestId('ai-notice-line') !== null).toBe(shown);
    expect(window.localStorage.getItem(NOTICE_AT_SIGNIN_KEY)).toBeNull();
  });

  it('reads again and shows the new text when the accepted version changed meanwhile', async () => {
    window.localStorage.setItem(NOTICE_AT_SIGNIN_KEY, '2');
    vi.mocked(api.aiConsent).mockResolvedValueOnce({ version: 2, needed: true }).mockResolvedValue({ version: 3, needed: true });
    vi.mocked(api.aiConsentAccept).mockRejectedValueOnce(new Error('409: changed'));
    render(<Harness cloudMode />);
    await act(async () => {});
    expect(api.aiConsentAccept).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('ai-notice-line')).toBeTruthy();
  });
});

describe('typing', () => {
  afterEach(cleanup);

  it('draws the composer alone, while what reads the text still hears every change', () => {
    const draft = new DraftStore();
    const heard: string[] = [];
    let screenDrawn = 0;
    function Screen() {
      screenDrawn += 1;
      return (
        <>
          <WithDraft store={draft}>{(text) => (heard.push(text), null)}</WithDraft>
          <Composer draft={draft} {...composerProps()} />
        </>
      );
    }
    render(<Screen />);
    const box = screen.getByLabelText('Message') as HTMLTextAreaElement;
    for (const text of ['H', 'Hi', 'Hi!']) fireEvent.change(box, { target: { value: text } });
    expect(box.value).toBe('Hi!');
    expect(draft.text).toBe('Hi!');
    expect(heard.at(-1)).toBe('Hi!');
    expect(screenDrawn).toBe(1);
    expect((screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('draws a reader of whether there is text only when that changes', () => {
    const draft = new DraftStore();
    const heard: boolean[] = [];
    render(
      <WithDraft store={draft} select={(text) => text.length > 0}>
        {(typing) => (heard.push(typing), null)}
      </WithDraft>,
    );
    for (const text of ['H', 'Hi', 'Hi!', '']) act(() => draft.set(text));
    expect(heard).toEqual([false, true, false]);
  });

  it('draws the composer again only when the box turns empty or not, and shows text set elsewhere', () => {
    const draft = new DraftStore();
    let drawn = 0;
    render(
      <Profiler id="composer" onRender={() => void (drawn += 1)}>
        <Composer draft={draft} {...composerProps()} />
      </Profiler>,
    );
    const box = screen.getByLabelText('Message') as HTMLTextAreaElement;
    const send = () => screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    fireEvent.change(box, { target: { value: 'H' } });
    const typed = drawn;
    for (const text of ['Hi', 'Hi!', 'Hi! there']) {
      fireEvent.keyDown(box, { key: text.at(-1) });
      fireEvent.change(box, { target: { value: text } });
    }
    expect(drawn).toBe(typed);
    // A box with text carries no placeholder (the engine would restyle it on every key); an empty one does.
    expect([draft.text, send().disabled, box.placeholder]).toEqual(['Hi! there', false, '']);
    act(() => draft.set('A prompt from a card'));
    expect(box.value).toBe('A prompt from a card');
    act(() => draft.set(''));
    expect([box.value, send().disabled, box.placeholder]).toEqual(['', true, 'Message Korvi']);
  });
});
