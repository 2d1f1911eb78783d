import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ImportChatsEntry, StoppedEarlyBox } from '../sharing/ChatBits';
import { type Level, type ProviderKey } from './modelNames';
import { ModelPicker } from './ModelPicker';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const providers = [
  { provider: 'auto', configured: true },
  { provider: 'anthropic', configured: true },
  { provider: 'openai', configured: true, error: 'No key' },
];
const named = { anthropic: [{ id: 'cs', name: 'Claude Sonnet', good_for: 'Writing' }] };

function Picker({ list = providers }: { list?: unknown[] }) {
  const [choice, setChoice] = useState<{ provider: ProviderKey; level: Level; model: string | null }>({ provider: 'auto', level: 'auto', model: null });
  return (
    <ModelPicker
      provider={choice.provider}
      level={choice.level}
      providers={list}
      disabled={false}
      namedModels={named}
      namedModel={choice.model}
      onChoose={(provider, level) => setChoice({ provider, level, model: null })}
      onNamed={(provider, model) => setChoice({ provider, level: 'auto', model })}
    />
  );
}

const button = () => screen.getByRole('button', { name: /^How Korvi answers:/ });
const open = () => fireEvent.click(button());
const item = (name: string) => screen.getByRole('menuitemradio', { name: new RegExp(`^${name}`) });

describe('the model picker', () => {
  it('names the choice on its button and disables Speed while a named model is chosen', () => {
    render(<Picker />);
    expect(button().getAttribute('aria-label')).toBe('How Korvi answers: Auto');
    open();
    expect(item('ChatGPT')).toHaveProperty('disabled', true);
    expect(item('ChatGPT').textContent).toContain('Coming soon');
    fireEvent.click(screen.getByRole('button', { name: 'More models' }));
    fireEvent.click(item('Claude Sonnet'));
    expect(button().getAttribute('aria-label')).toBe('How Korvi answers: Claude · Claude Sonnet');
    open();
    expect(screen.getByText('Set by your model choice')).toBeTruthy();
    expect(item('Faster')).toHaveProperty('disabled', true);
    expect(item('Claude Sonnet').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(item('Auto.*Korvi picks'));
    expect(button().getAttribute('aria-label')).toBe('How Korvi answers: Auto');
    open();
    expect(item('Faster')).toHaveProperty('disabled', false);
  });

  it('offers Auto and the speeds with no provider configured, and says Loading before the list comes', () => {
    render(<Picker list={[]} />);
    open();
    expect(item('Auto.*Korvi picks').hasAttribute('disabled')).toBe(false);
    expect(item('Claude').textContent).toContain('Loading…');
    fireEvent.click(item('Smarter'));
    expect(button().getAttribute('aria-label')).toBe('How Korvi answers: Smarter');
  });
});

describe('the stopped-early box', () => {
  it('ignores a second Try again within 1.5 s', () => {
    vi.useFakeTimers();
    const tryAgain = vi.fn();
    render(<StoppedEarlyBox text="half an answer" onTryAgain={tryAgain} />);
    const again = screen.getByRole('button', { name: 'Try again, replaces the unfinished answer' });
    fireEvent.click(again);
    act(() => void vi.advanceTimersByTime(1499));
    fireEvent.click(again);
    expect(tryAgain).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(1));
    fireEvent.click(again);
    expect(tryAgain).toHaveBeenCalledTimes(2);
  });
});

describe('the importer entry', () => {
  it.each([
    [true, 'Open the importer on the web ↗'],
    [false, 'Import your chats on the web ↗'],
  ])('signed in %s opens the importer page from %s', (signedIn, label) => {
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<ImportChatsEntry signedIn={signedIn} />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(opened).toHaveBeenCalledWith('https://app.korvi.app/settings/privacy?import=1', '_blank', 'noopener,noreferrer');
    opened.mockRestore();
  });
});
