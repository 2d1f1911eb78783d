import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Banner, Button, Chip, IconButton, Segmented } from './controls';
import { Dialog } from './Dialog';

afterEach(cleanup);

const LEVELS = [
  { value: 'less', label: 'Less' },
  { value: 'default', label: 'Default' },
  { value: 'more', label: 'More' },
] as const;

function Warmth({ start }: { start: 'less' | 'default' | 'more' }) {
  const [value, setValue] = useState<'less' | 'default' | 'more'>(start);
  return <Segmented label="Warmth" value={value} options={LEVELS} onChange={setValue} />;
}

const pressed = () =>
  screen
    .getAllByRole('button')
    .filter((b) => b.getAttribute('aria-pressed') === 'true')
    .map((b) => b.textContent);

describe('segmented choice', () => {
  it('shows the current value, and a press moves it', () => {
    render(<Warmth start="default" />);
    expect(screen.getByRole('group', { name: 'Warmth' })).toBeTruthy();
    expect(pressed()).toEqual(['Default']);
    fireEvent.click(screen.getByRole('button', { name: 'More' }));
    expect(pressed()).toEqual(['More']);
    expect(screen.getByRole('button', { name: 'More' }).className).toContain('active');
  });

  it('does not report a press on the option already chosen, and shows none chosen for an unknown value', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Segmented label="Warmth" value="less" options={LEVELS} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'Less' }));
    expect(onChange).not.toHaveBeenCalled();
    rerender(<Segmented label="Warmth" value={null} options={LEVELS} onChange={onChange} />);
    expect(pressed()).toEqual([]);
  });
});

describe('buttons and chips', () => {
  it.each([
    ['primary', 'kc-steel'],
    ['secondary', 'kc-dark'],
    ['quiet', 'kc-quiet'],
    ['danger', 'kc-danger'],
  ] as const)('a %s button wears %s and never submits a form by itself', (variant, cls) => {
    const submit = vi.fn((e: Event) => e.preventDefault());
    render(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <Button variant={variant}>Go</Button>
      </form>,
    );
    const button = screen.getByRole('button', { name: 'Go' });
    expect(button.classList.contains(cls)).toBe(true);
    fireEvent.click(button);
    expect(submit).not.toHaveBeenCalled();
  });

  it('an icon button is named by its label, also as its tooltip', () => {
    render(<IconButton label="Close Settings">x</IconButton>);
    expect(screen.getByRole('button', { name: 'Close Settings' }).getAttribute('title')).toBe('Close Settings');
  });

  it('a choice chip says whether it is chosen; a plain chip says nothing', () => {
    render(
      <>
        <Chip selected>Social</Chip>
        <Chip selected={false}>Stores</Chip>
        <Chip>Plan my week</Chip>
      </>,
    );
    expect(screen.getByRole('button', { name: 'Social' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Stores' }).getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('button', { name: 'Plan my week' }).hasAttribute('aria-pressed')).toBe(false);
  });
});

describe('banner', () => {
  it.each([
    ['info', 'status'],
    ['warning', 'status'],
    ['danger', 'alert'],
  ] as const)('a %s banner is announced as %s', (tone, role) => {
    render(<Banner tone={tone}>Something to know</Banner>);
    expect(screen.getByRole(role).textContent).toBe('Something to know');
  });
});

describe('dialog', () => {
  it('is named by its title, closes from its Close button and from a press on the backdrop', () => {
    const onClose = vi.fn();
    render(
      <Dialog title="Skills" onClose={onClose} footer={<Button>Done</Button>}>
        <p>Long content</p>
      </Dialog>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Skills' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('moves focus inside when it opens', () => {
    render(
      <Dialog title="Rename" onClose={() => undefined}>
        <input aria-label="Name" data-autofocus />
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Name' }));
  });
});
