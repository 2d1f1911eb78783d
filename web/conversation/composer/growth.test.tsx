import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Composer } from './Composer';
import { DraftStore } from './draftStore';
import { COMPOSER_MAX_HEIGHT } from './grow';

vi.mock('../../core/apiTable', () => ({
  api: { aiConsent: vi.fn(async () => null), aiConsentAccept: vi.fn(), plusMenu: vi.fn(async () => ({})), setPlus: vi.fn() },
}));
vi.mock('../../core/bridge', () => ({ clipboardFiles: vi.fn(async () => []), openLink: vi.fn() }));

// jsdom lays nothing out: the text's height is what the box would need for it, 20 px a line.
let contentHeight = 40;
Object.defineProperty(HTMLTextAreaElement.prototype, 'scrollHeight', { configurable: true, get: () => contentHeight });

function Harness() {
  const [draft] = useState(() => new DraftStore());
  return (
    <Composer
      draft={draft}
      onSend={() => {}}
      onStop={() => {}}
      replyRunning={false}
      uploadLine=""
      attachments={[]}
      onAttach={() => {}}
      onRemoveAttachment={() => {}}
      conversation={{ id: 'c1' }}
      inputRef={createRef<HTMLTextAreaElement>()}
      registerChoicesSettled={() => {}}
    />
  );
}

afterEach(cleanup);

describe('the composer text box', () => {
  it.each([
    ['a line', 20, 'hidden'],
    ['six lines', 120, 'hidden'],
    ['more than fits', COMPOSER_MAX_HEIGHT + 300, 'auto'],
  ])('grows with %s up to its maximum, then scrolls', (_what, needed, overflow) => {
    render(<Harness />);
    const box = screen.getByLabelText('Message') as HTMLTextAreaElement;
    contentHeight = needed;
    fireEvent.change(box, { target: { value: 'x'.repeat(needed) } });
    expect(box.style.height).toBe(`${Math.min(needed, COMPOSER_MAX_HEIGHT)}px`);
    expect(box.style.overflowY).toBe(overflow);
  });
});
