import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextMeter } from './ContextMeter';
import { SummaryDivider } from './SummaryDivider';
import { installFakeShell, removeFakeShell } from '../native.testkit';

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe('context meter', () => {
  it.each([
    [{ percent: 0.5 }, null],
    [{ percent: 0.5, summarized: true }, "1% of this chat's memory used · earlier messages summarized"],
    [{ percent: 95 }, "95% of this chat's memory used · older messages will be summarized soon"],
    [{ percent: 40 }, "40% of this chat's memory used"],
  ])('%j', (meter, label) => {
    const { container } = render(<ContextMeter meter={meter} busy={false} onSummarize={() => {}} />);
    if (label === null) expect(container.innerHTML).toBe('');
    else expect(screen.getByRole('button').getAttribute('aria-label')).toBe(label);
  });

  it('summarizes from its menu and shows the busy state', () => {
    const onSummarize = vi.fn();
    const { rerender } = render(<ContextMeter meter={{ percent: 80 }} busy={false} onSummarize={onSummarize} />);
    expect(document.querySelector('.context-meter.high')).not.toBeNull();
    fireEvent.click(screen.getByRole('button'));
    fireEvent.click(screen.getByText('Summarize now'));
    expect(onSummarize).toHaveBeenCalledOnce();
    expect(screen.queryByRole('menu')).toBeNull();
    rerender(<ContextMeter meter={{ percent: 80 }} busy onSummarize={onSummarize} />);
    fireEvent.click(screen.getByRole('button'));
    expect((screen.getByText('Summarizing…') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('summary divider', () => {
  it('opens links from the summary through the shell opener only', () => {
    const post = vi.fn(async () => ({ ok: true, value: null }));
    installFakeShell(post);
    render(<SummaryDivider summary="See [the notes](https://example.org/n) and **more**." />);
    fireEvent.click(screen.getByText('the notes'));
    expect(post).toHaveBeenCalledWith({ cmd: 'plugin:opener|open_url', args: { url: 'https://example.org/n' } });
    expect(screen.getByText('more').tagName).toBe('STRONG');
  });

  it('shows a link the page may not open as its text', () => {
    render(<SummaryDivider summary="Ran [the script](javascript:alert(1)) and [a file](file:///etc/hosts)." />);
    expect(screen.getByText('the script').closest('a')).toBeNull();
    expect(screen.getByText('a file').closest('a')).toBeNull();
  });
});
